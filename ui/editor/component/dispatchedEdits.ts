// Places held across a wait (a menu, a file dialog, an import) follow the edits the editor really
// makes. Only transactions dispatched to the view count: the dry runs that ask the editor state
// whether a command would apply build and apply transactions too, and must move nothing.
import type { Editor } from "@tiptap/core";
import type { Mappable } from "@tiptap/pm/transform";

/** Calls `onEdit` with the mapping of every document change the editor applies, until stopped. */
export function followDispatchedEdits(editor: Editor, onEdit: (mapping: Mappable) => void): () => void {
  const listener = ({ transaction, appendedTransactions }: { transaction: { docChanged: boolean; mapping: Mappable }; appendedTransactions: Array<{ docChanged: boolean; mapping: Mappable }> }) => {
    for (const tr of [transaction, ...appendedTransactions]) if (tr.docChanged) onEdit(tr.mapping);
  };
  editor.on("transaction", listener);
  return () => void editor.off("transaction", listener);
}
