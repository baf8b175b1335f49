/*
 * Packs the Action dialog's values into its record, makes a report request from that record and
 * shortens a path for display.
 */
#include "app/dialog_records.h"

namespace stirpex::app {

void actionStore(ActionData& data, const ActionFields& fields) {
  data.action = static_cast<uint16_t>(fields.action);
  // Replaces the whole word, so no bit set earlier survives.
  data.options = fields.autoSplit ? ACTION_AUTO_SPLIT : 0;
  data.reportName = fields.reportName;
}

trees::ReportRequest reportRequestOf(const ActionData& data) {
  trees::ReportRequest request;
  request.report = data.reportName;
  request.sort = trees::sortOptionsFromEnvironment();
  return request;
}

std::string dialogFileLine(const std::string& gedPath) {
  const size_t slash = gedPath.rfind('/');
  // In "data/SAMPLE.GED" the slash is at 4, so the name starts at 5.
  return "File: " + (slash == std::string::npos ? gedPath : gedPath.substr(slash + 1));
}

}  // namespace stirpex::app
