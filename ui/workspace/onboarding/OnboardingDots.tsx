/** The step dots under the onboarding footer; the current one is drawn wide. */
export function OnboardingDots({ current, total }: { current: number; total: number }) {
  return (
    <div className="onboarding-dots" aria-hidden="true">
      {Array.from({ length: total }, (_, i) => (
        <span key={i} className={i + 1 === current ? "onboarding-dot onboarding-dot--active" : "onboarding-dot"} />
      ))}
    </div>
  );
}
