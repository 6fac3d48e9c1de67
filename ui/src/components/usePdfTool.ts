import { useCallback, useRef } from "react";
import { usePageList } from "./usePageList";
import { usePdfChoice } from "./usePdfChoice";
import { useToolRun } from "./useToolRun";

/**
 * A tool screen that works on one chosen PDF: its run, its file choice and
 * its "Start New". A new choice clears the result and the error; `onFile`
 * runs with the new path, or with null after "Start New", so the screen can
 * clear its own state.
 */
export function usePdfTool<Result>(onFile?: (path: string | null) => void) {
  const run = useToolRun<Result>();
  const latest = useRef(onFile);
  latest.current = onFile;
  const { reset, setError } = run;

  const onChosen = useCallback(
    (path: string) => {
      reset();
      latest.current?.(path);
    },
    [reset],
  );
  const choice = usePdfChoice(onChosen, setError);
  const { clear } = choice;

  const startNew = useCallback(() => {
    clear();
    reset();
    latest.current?.(null);
  }, [clear, reset]);

  return { run, choice, startNew };
}

/**
 * A page screen: a tool on one PDF whose cards load for each chosen file
 * (only the latest load counts) and go with "Start New". `onFile` clears the
 * screen's own marks on either.
 */
export function usePageTool<Result>(onFile?: () => void) {
  const latest = useRef(onFile);
  latest.current = onFile;
  const tool = usePdfTool<Result>((path) => {
    latest.current?.();
    if (path === null) pageList.clear();
    else void pageList.load(path);
  });
  const pageList = usePageList(tool.run.setError);
  return { ...tool, pageList };
}
