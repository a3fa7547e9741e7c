/*
 * Writes the header line and then one row per window of each report, so Header must come before
 * the first Add. A report without windows adds no rows.
 */
#include "analyzer/CsvWriter.h"

#include <string>

#include "analyzer/TextFormat.h"

namespace analyzer {

namespace {

// A field quoted when it holds a separator, a quote or a line break.
std::string Field(const std::string& text) {
  // A quote inside is doubled: a,"b".wav becomes "a,""b"".wav".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

void CsvWriter::Header() {
  std::fputs(withFile_ ? "time_s,peak_l_db,peak_r_db,rms_l_db,rms_r_db,file\n"
                       : "time_s,peak_l_db,peak_r_db,rms_l_db,rms_r_db\n",
             out_);
}

void CsvWriter::Add(const FileReport& r) {
  // Carries its own leading comma, so that rows without the column end right after the last level.
  const std::string file = withFile_ ? "," + Field(r.path) : std::string();
  for (const WindowLevels& w : r.windows) {
    std::fprintf(out_, "%s,%s,%s,%s,%s%s\n", TextFormat::Exact(w.time).c_str(),
                 TextFormat::Exact(w.peakDb[0]).c_str(), TextFormat::Exact(w.peakDb[1]).c_str(),
                 TextFormat::Exact(w.rmsDb[0]).c_str(), TextFormat::Exact(w.rmsDb[1]).c_str(),
                 file.c_str());
  }
}

}  // namespace analyzer
