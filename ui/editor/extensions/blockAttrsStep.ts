import { Fragment, type Node as ProseMirrorNode, type Schema } from "@tiptap/pm/model";
import { Step, StepMap, StepResult, type Mappable } from "@tiptap/pm/transform";

export interface BlockAttrChange {
  /** Position before the node. */
  pos: number;
  value: unknown;
}

/**
 * Sets one attribute on many nodes in a single step. One attribute step per node rebuilds the
 * whole path to the root each time, which is quadratic over a page whose every block is mended
 * at once (a long page opened without identifiers, a large paste). Positions do not move.
 */
export class BlockAttrsStep extends Step {
  readonly changes: readonly BlockAttrChange[];

  constructor(
    readonly attr: string,
    changes: readonly BlockAttrChange[],
  ) {
    super();
    this.changes = [...changes].sort((a, b) => a.pos - b.pos);
  }

  apply(doc: ProseMirrorNode): StepResult {
    try {
      return StepResult.ok(withAttrs(doc, -1, this.changes, 0, this.changes.length, this.attr));
    } catch (error) {
      return StepResult.fail(error instanceof Error ? error.message : String(error));
    }
  }

  getMap(): StepMap {
    return StepMap.empty;
  }

  invert(doc: ProseMirrorNode): Step {
    return new BlockAttrsStep(
      this.attr,
      this.changes.map(({ pos }) => ({ pos, value: doc.nodeAt(pos)?.attrs[this.attr] })),
    );
  }

  map(mapping: Mappable): Step | null {
    const changes: BlockAttrChange[] = [];
    for (const { pos, value } of this.changes) {
      const mapped = mapping.mapResult(pos, 1);
      if (!mapped.deletedAfter) changes.push({ pos: mapped.pos, value });
    }
    return changes.length > 0 ? new BlockAttrsStep(this.attr, changes) : null;
  }

  toJSON() {
    return { stepType: "velmorBlockAttrs", attr: this.attr, changes: this.changes.map(({ pos, value }) => ({ pos, value })) };
  }

  static fromJSON(_schema: Schema, json: { attr?: unknown; changes?: unknown }): BlockAttrsStep {
    if (typeof json.attr !== "string" || !Array.isArray(json.changes)) throw new RangeError("Invalid input for BlockAttrsStep.fromJSON");
    return new BlockAttrsStep(json.attr, json.changes as BlockAttrChange[]);
  }
}

Step.jsonID("velmorBlockAttrs", BlockAttrsStep);

/**
 * The node with changes[from, to) applied below it; `start` is the position before the node
 * (-1 for the document). Only the paths to changed nodes are rebuilt.
 */
function withAttrs(
  node: ProseMirrorNode,
  start: number,
  changes: readonly BlockAttrChange[],
  from: number,
  to: number,
  attr: string,
): ProseMirrorNode {
  const children: ProseMirrorNode[] = [];
  let index = from;
  let offset = start + 1;
  node.content.forEach((child) => {
    const end = offset + child.nodeSize;
    let last = index;
    while (last < to && changes[last].pos < end) last += 1;
    if (last === index) {
      children.push(child);
    } else {
      let rebuilt = child;
      let inner = index;
      if (changes[index].pos === offset) {
        const attrs: Record<string, unknown> = { ...child.attrs, [attr]: changes[index].value };
        rebuilt = child.type.create(attrs, child.content, child.marks);
        inner += 1;
      } else if (changes[index].pos < offset) {
        throw new RangeError(`No node at ${changes[index].pos}`);
      }
      if (inner < last) rebuilt = withAttrs(rebuilt, offset, changes, inner, last, attr);
      children.push(rebuilt);
    }
    index = last;
    offset = end;
  });
  if (index < to) throw new RangeError(`No node at ${changes[index].pos}`);
  return node.copy(Fragment.fromArray(children));
}

/**
 * Whether a node could take a changed attribute through an ordinary attribute step: a stored
 * block whose content breaks the schema's rules (a table without rows), or whose parent's does,
 * cannot, and keeps its own rather than failing every change to the page. `validity` remembers
 * each parent's answer within one pass.
 */
export function canTakeAttribute(node: ProseMirrorNode, parent: ProseMirrorNode, validity: Map<ProseMirrorNode, boolean>): boolean {
  let parentValid = validity.get(parent);
  if (parentValid === undefined) {
    parentValid = parent.type.validContent(parent.content);
    validity.set(parent, parentValid);
  }
  return parentValid && node.type.validContent(node.content);
}
