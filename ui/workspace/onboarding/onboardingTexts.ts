// What the onboarding dialog says, and the key caps of its hints for this platform.
import { normalizeBackendError } from "../settings/backendError";

export type OnboardingStep = "welcome" | "import" | "hints" | "done";

/** 1-based position among the three numbered screens; the hand-off screen has none. */
export function stepDot(step: OnboardingStep): number | null {
  return step === "welcome" ? 1 : step === "import" ? 2 : step === "hints" ? 3 : null;
}

export const FEATURES: readonly [string, string][] = [
  ["✏️", "Simple, distraction-free notes"],
  ["🗄️", "Your files, stored locally on this computer"],
  ["⌨️", "Slash commands, markdown, and more"],
];

/** Key caps use ⌘, ⇧ and ⌃ on macOS and the words elsewhere, where the global note is Control+Super+O. */
export function hintRows(isMac: boolean): [string, string][] {
  return [
    ["/", "Slash commands for headings, lists, and more"],
    [isMac ? "⌘ B" : "Ctrl B", "Bold, italic, underline — the usual suspects"],
    [isMac ? "⌘ ⇧ E" : "Ctrl Shift E", "Export all notes as Markdown"],
    [isMac ? "⌘ N" : "Ctrl N", "Create a new note"],
    [isMac ? "⌃ ⌘ O" : "Ctrl Super O", "Create a note from anywhere while Velmor is running"],
  ];
}

export interface MigrateVaultResult {
  success: boolean;
  importedCount: number;
  skippedCount: number;
}

export function importSuccessMessage(result: MigrateVaultResult): string {
  return `✓ ${result.importedCount} notes imported`;
}

export function importFailureMessage(reason: unknown): string {
  const error = normalizeBackendError(reason);
  return error.code === "InvalidVault" ? "No Velmor notes found at that location. Try another folder or skip this step." : error.message;
}
