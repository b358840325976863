// The reference of the editor benchmark: TipTap with StarterKit alone, nothing of the program's.
// Built by the benchmark into one script and run in the program's own web view (bareEditorBundle.mjs).
import { Editor } from "@tiptap/core";
import { StarterKit } from "@tiptap/starter-kit";

window.__velmorBareEditor = { Editor, StarterKit };
