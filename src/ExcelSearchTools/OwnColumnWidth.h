#pragma once

class PagedTable;

// Keeps the page's own column at least `width` pixels wide, so that its cell
// widgets fit, whenever the table shows another page or other columns. When
// the set of columns changes (a new paste), the pasted columns share the
// width left beside the own column, between 80 and 140 pixels each, so the
// own column is in view without scrolling on a table of a few columns.
// Widths the user set by hand stay until the columns change again.
void keepOwnColumnWidth(PagedTable* table, int width);
