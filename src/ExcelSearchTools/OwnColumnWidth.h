#pragma once

class PagedTable;

// Keeps the page's own column at least `width` pixels wide, so that its cell
// widgets fit, whenever the table shows another page or other columns.
void keepOwnColumnWidth(PagedTable* table, int width);
