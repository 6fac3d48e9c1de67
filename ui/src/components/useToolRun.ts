import { useCallback, useRef, useState } from "react";
import { addHistoryRecord, type NewHistoryRecord } from "../services/historyStore";
import { DEFAULT_ERROR, errorText } from "./errorText";

export interface ToolRun<Result> {
  /** Where the output goes, usually the save dialog; null means the user cancelled. Absent: no output path. */
  chooseOutput?: () => Promise<string | null>;
  /** Calls the command. */
  execute: (outputPath: string) => Promise<Result>;
  /** The history record of a success; absent for tools that keep none. */
  history?: (result: Result, outputPath: string) => Omit<NewHistoryRecord, "status">;
  /** The text shown for a rejection without a message. */
  fallbackError?: string;
  /** How a rejection is shown, for a screen with a rule of its own (instead of the message or fallback). */
  describeError?: (rejection: unknown) => string;
}

/**
 * The run of a tool screen: busy while it runs (a second start meanwhile does
 * nothing), the error text of a rejection, the result of a success, and the
 * history record added after it. A cancelled output dialog ends the run
 * quietly. A screen left while its command runs still gets its history record.
 */
export function useToolRun<Result>() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<Result | null>(null);
  const running = useRef(false);

  const start = useCallback(async (run: ToolRun<Result>): Promise<Result | null> => {
    if (running.current) return null;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      let outputPath = "";
      if (run.chooseOutput) {
        const chosen = await run.chooseOutput();
        if (chosen === null) return null;
        outputPath = chosen;
      }
      const answer = await run.execute(outputPath);
      setResult(answer);
      if (run.history) addHistoryRecord({ ...run.history(answer, outputPath), status: "success" });
      return answer;
    } catch (rejection) {
      setError(run.describeError ? run.describeError(rejection) : errorText(rejection, run.fallbackError ?? DEFAULT_ERROR));
      return null;
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  const reset = useCallback(() => {
    setError(null);
    setResult(null);
  }, []);

  return { busy, error, result, start, reset, setError, setResult };
}

/** The history record of a tool whose result names the file it wrote. */
export function outputRecord(tool: string, toolLabel: string, inputFiles: string[]) {
  return (result: { output_path: string }) => ({ tool, toolLabel, inputFiles, outputPath: result.output_path });
}
