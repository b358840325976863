/**
 * Image figures arrive with their own node and flows. Until then every entry that inserts or
 * edits one (the slash menu's "Image", the context menu's image items) stays hidden, so no
 * control is offered that would do nothing.
 */
export const IMAGE_FIGURES_AVAILABLE = false;
