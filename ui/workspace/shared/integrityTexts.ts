// What the integrity banner says about the scan's findings. Only unreadable page and folder files
// were skipped while loading; order findings (an id listed in both orders, a note its order does
// not list) skip nothing, so they are told as what they are, naming the note's file.
export interface IntegrityIssueText {
  kind?: string;
  path: string;
  message: string;
}

const SKIPPED_FILE_KINDS = new Set(["active_page", "trashed_page", "folder", "trashed_folder"]);

// The order findings that name one note by its id, in this program's words.
const NOTE_FINDINGS: ReadonlyArray<readonly [string, string]> = [
  ["Page ID appears in both active and trash orders: ", "listed both among the notes and in the trash"],
  ["Stale active order ID missing from pages dir: ", "listed in the note order, but the note's file is not there"],
  ["Active page missing from page-order index: ", "a note the note order does not list"],
  ["Stale trash order ID missing from trash dir: ", "listed in the trash order, but not in the trash"],
  ["Trashed page missing from trash-order index: ", "in the trash, but not listed in the trash order"],
];

function issueDetail(issue: IntegrityIssueText): string {
  for (const [prefix, words] of NOTE_FINDINGS) {
    if (issue.message.startsWith(prefix)) return `${issue.message.slice(prefix.length)}.json: ${words} (${issue.path})`;
  }
  return `${issue.path}: ${issue.message}`;
}

/** The summary and the detail (the first issue, already sorted) of the integrity banner. */
export function vaultIntegrityTexts(issues: ReadonlyArray<IntegrityIssueText>): { summary: string; detail: string | null } {
  const count = issues.length;
  const allSkipped = issues.every((issue) => issue.kind === undefined || SKIPPED_FILE_KINDS.has(issue.kind));
  const summary = allSkipped
    ? count === 1
      ? "1 invalid file was skipped while loading this folder."
      : `${count} invalid files were skipped while loading this folder.`
    : count === 1
      ? "1 problem was found in this folder's files."
      : `${count} problems were found in this folder's files.`;
  const first = issues[0];
  return { summary, detail: first ? issueDetail(first) : null };
}
