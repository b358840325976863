// The editor benchmark's page: paragraphs, headings, bullet, numbered and task lists and tables,
// mixed, and the same text in the nodes a bare StarterKit editor knows.

const sentence = (i) => `Block ${i}: the quick brown fox jumps over the lazy dog, again and again.`;
const text = (value) => [{ type: "text", text: value }];
const paragraph = (value) => ({ type: "paragraph", content: text(value) });
const item = (type, value, attrs) => ({ type, ...(attrs ? { attrs } : {}), content: [paragraph(value)] });
const cell = (type, value) => ({ type, content: [paragraph(value)] });

/** One block of each kind in turn; every tenth a heading, the last a paragraph. */
function block(i) {
  switch (i % 10) {
    case 0:
      return { type: "heading", attrs: { level: 2 }, content: text(sentence(i)) };
    case 3:
      return { type: "bulletList", content: [item("listItem", sentence(i)), item("listItem", `${sentence(i)} (b)`)] };
    case 5:
      return { type: "taskList", content: [item("taskItem", sentence(i), { checked: i % 20 === 5 }), item("taskItem", `${sentence(i)} (b)`, { checked: false })] };
    case 7:
      return { type: "orderedList", content: [item("listItem", sentence(i)), item("listItem", `${sentence(i)} (b)`)] };
    case 8:
      return {
        type: "table",
        content: [
          { type: "tableRow", content: [cell("tableHeader", `Name ${i}`), cell("tableHeader", "Value")] },
          { type: "tableRow", content: [cell("tableCell", sentence(i)), cell("tableCell", String(i))] },
        ],
      };
    default:
      return paragraph(sentence(i));
  }
}

export function pageContent(title, blocks) {
  const content = [{ type: "title", content: text(title) }];
  for (let i = 1; i < blocks; i++) content.push(block(i));
  content.push(paragraph("The end."));
  return { type: "doc", content };
}

/** The same document in StarterKit's nodes: the title a first-level heading, tasks list items, a table's cells paragraphs. */
export function starterKitContent(doc) {
  const convert = (node) => {
    if (node.type === "title") return { type: "heading", attrs: { level: 1 }, content: node.content };
    if (node.type === "taskList") return { type: "bulletList", content: node.content.map(convert) };
    if (node.type === "taskItem") return { type: "listItem", content: node.content.map(convert) };
    if (node.type === "table") return { type: "blockquote", content: node.content.flatMap((row) => row.content.flatMap((c) => c.content)) };
    return node.content && node.type !== "paragraph" && node.type !== "heading" ? { ...node, content: node.content.map(convert) } : node;
  };
  return { type: "doc", content: doc.content.map(convert) };
}

/** A paste of `count` paragraphs, as the clipboard's HTML. */
export function pastedParagraphs(count) {
  let html = "";
  for (let i = 0; i < count; i++) html += `<p>Pasted ${i}: a line of a long report, with words enough to wrap now and then on a page.</p>`;
  return html;
}
