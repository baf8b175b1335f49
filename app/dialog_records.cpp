#include "app/dialog_records.h"

#include "core/text.h"

void actionStore(ActionData& data, const ActionFields& fields) {
  data.action = static_cast<uint16_t>(fields.action);
  data.options = fields.autoSplit ? ACTION_AUTO_SPLIT : 0;
  ged_copy_field(data.reportName, fields.reportName);
}

ActionFields actionFields(const ActionData& data) {
  return ActionFields{data.action, (data.options & ACTION_AUTO_SPLIT) != 0,
                      ged_field_text(data.reportName, sizeof data.reportName)};
}

void createGedStore(CreateGedData& data, const CreateGedFields& fields) {
  ged_copy_field(data.xref, fields.xref);
  data.direction = static_cast<uint16_t>(fields.direction);
  data.spouses = static_cast<uint16_t>(fields.spouses);
  ged_copy_field(data.fileName, fields.fileName);
  ged_copy_field(data.generations, fields.generations);
  ged_copy_field(data.comments, fields.comments);
  data.living = static_cast<uint16_t>(fields.living);
}

CreateGedFields createGedFields(const CreateGedData& data) {
  return CreateGedFields{ged_field_text(data.xref, sizeof data.xref),
                         data.direction,
                         data.spouses,
                         ged_field_text(data.fileName, sizeof data.fileName),
                         ged_field_text(data.generations, sizeof data.generations),
                         ged_field_text(data.comments, sizeof data.comments),
                         data.living};
}
