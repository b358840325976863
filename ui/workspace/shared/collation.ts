// One collator for every text comparison of the interface: creating one per comparison is the
// slow part of sorting thousands of rows.
const collator = new Intl.Collator();

export function compareText(a: string, b: string): number {
  return collator.compare(a, b);
}
