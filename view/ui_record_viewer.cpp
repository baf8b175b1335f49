#include "view/ui_record_viewer.h"

// Placeholder until the record windows land.
RecordViewer::RecordViewer(GedFile*) {}
RecordViewer::~RecordViewer() {}
