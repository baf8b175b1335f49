#include "app/dialog_records.h"

#include <cstring>

ActionData actionData{};

void gedCopyField(char* field, size_t size, const std::string& text) {
  if (size == 0) return;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

std::string gedFieldText(const char* field, size_t size) {
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

void actionStore(ActionData& data, const ActionFields& fields) {
  data.action = static_cast<uint16_t>(fields.action);
  data.options = fields.autoSplit ? ACTION_AUTO_SPLIT : 0;
  gedCopyField(data.reportName, sizeof data.reportName, fields.reportName);
}

ActionFields actionFields(const ActionData& data) {
  return ActionFields{data.action, (data.options & ACTION_AUTO_SPLIT) != 0,
                      gedFieldText(data.reportName, sizeof data.reportName)};
}

void createGedStore(CreateGedData& data, const CreateGedFields& fields) {
  gedCopyField(data.xref, sizeof data.xref, fields.xref);
  data.direction = static_cast<uint16_t>(fields.direction);
  data.spouses = static_cast<uint16_t>(fields.spouses);
  gedCopyField(data.fileName, sizeof data.fileName, fields.fileName);
  gedCopyField(data.generations, sizeof data.generations, fields.generations);
  gedCopyField(data.comments, sizeof data.comments, fields.comments);
}

CreateGedFields createGedFields(const CreateGedData& data) {
  return CreateGedFields{gedFieldText(data.xref, sizeof data.xref),
                         data.direction,
                         data.spouses,
                         gedFieldText(data.fileName, sizeof data.fileName),
                         gedFieldText(data.generations, sizeof data.generations),
                         gedFieldText(data.comments, sizeof data.comments)};
}
