/** Entries that insert or edit figures (the slash menu's "Image", the context menu's image items). */
export const IMAGE_FIGURES_AVAILABLE = true;
