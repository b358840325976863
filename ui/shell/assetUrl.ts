// Local files reach the web view through the host's asset scheme (scope-checked natively).
export function assetUrl(absolutePath: string): string {
  return `asset://localhost/${encodeURIComponent(absolutePath)}`;
}
