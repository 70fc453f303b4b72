#pragma once

class FileDropZone;
class HostServices;
class QVBoxLayout;
class QWidget;

// The tip and the .xlsx drop zone at the top of the split and merge pages.
FileDropZone* addWorkbookDropZone(QVBoxLayout* layout, HostServices* host, bool multiple, QWidget* parent);
