export interface StepIndicatorProps {
  steps: string[];
  currentStep: number;
}

export function StepIndicator({ steps, currentStep }: StepIndicatorProps) {
  return (
    <ol className="flex w-full items-center gap-1 px-1" aria-label="Steps">
      {steps.map((label, index) => {
        const done = index < currentStep;
        const current = index === currentStep;
        return (
          <li key={index} className="flex min-w-0 flex-1 items-center gap-1" aria-current={current ? "step" : undefined}>
            <span
              className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-[10px] font-bold transition-colors duration-300 ${
                done ? "bg-success text-white" : current ? "bg-accent text-white" : "bg-bg-tertiary text-text-muted"
              }`}
            >
              {done ? "✓" : index + 1}
            </span>
            <span
              className={`ml-0.5 truncate text-[11px] font-medium transition-colors duration-300 ${
                done ? "text-success" : current ? "text-text-primary" : "text-text-muted"
              }`}
            >
              {label}
            </span>
            {index < steps.length - 1 && (
              <span
                aria-hidden
                className={`ml-1 h-px min-w-3 flex-1 transition-colors duration-300 ${done ? "bg-success" : "bg-border"}`}
              />
            )}
          </li>
        );
      })}
    </ol>
  );
}
