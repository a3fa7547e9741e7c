/*
 * Draws one file's report as a picture and writes it as a PNG. Draw first fixes the mappings from
 * decibels and seconds to pixels, then paints from back to front: zone bands, grid and labels,
 * level curves, clip marks, legend. The windows are first reduced to one column per pixel, so the
 * work of drawing the curves does not grow with the file's length. Later drawing covers earlier
 * drawing, so the order of the steps matters.
 */
#include "analyzer/LevelPlot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analyzer/TextFormat.h"

namespace analyzer {

namespace {

struct Colour {
  double r, g, b;
};

// Indexed by channel, left then right; the RMS colours are darker shades of the same hues.
constexpr Colour kPeak[2] = {{0.16, 0.44, 0.85}, {0.90, 0.42, 0.10}};
constexpr Colour kRms[2] = {{0.05, 0.20, 0.45}, {0.55, 0.20, 0.02}};
constexpr Colour kClip = {0.85, 0.0, 0.0};
constexpr Colour kInk = {0.15, 0.15, 0.15};

// The plot area inside the picture.
constexpr double kLeft = 64.0;
constexpr double kRight = 24.0;
constexpr double kTop = 44.0;
constexpr double kBottom = 52.0;

void Set(cairo_t* cr, Colour c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// A step of 1, 2 or 5 times a power of ten (or of whole minutes and hours for times)
// that gives at most maxTicks ticks over span.
double TimeStep(double span, int maxTicks) {
  // For 240 s and 12 ticks, 10 gives 24 steps and 15 gives 16, so 30 is taken with 8. The table
  // must stay in ascending order, as the first step that fits wins.
  static const double kSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,  0.2,
                                  0.5,   1,     2,     5,    10,   15,   30,   60,
                                  120,   300,   600,   900,  1800, 3600, 7200, 18000};
  for (double s : kSteps) {
    if (span / s <= maxTicks) return s;
  }
  // Past the table the step is a whole number of hours, rounded up: 300000 s over 12 ticks is 6.9
  // hours, so 7.
  return std::ceil(span / maxTicks / 3600.0) * 3600.0;
}

// m:ss, or h:mm:ss past an hour, with as many decimals as the step needs.
std::string TimeLabel(double t, double step) {
  const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  const double scale = std::pow(10.0, decimals);
  // Rounding once, before the split into minutes and seconds, lets the carry go through: 59.96
  // with one decimal becomes 600 tenths and reads 1:00.0, not 0:59 with an overflowing fraction.
  const auto ticks = static_cast<long long>(std::llround(t * scale));
  const long long whole = ticks / static_cast<long long>(scale);
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  std::string label = text;
  if (decimals > 0) {
    char fraction[32];
    // Padded with zeros to the number of decimals: 1205 hundredths leave 5, written as .05.
    std::snprintf(fraction, sizeof fraction, ".%0*lld", decimals,
                  ticks % static_cast<long long>(scale));
    label += fraction;
  }
  return label;
}

// The alignments are fractions of the text's inked size: 0 puts its left or top edge at the point,
// 0.5 centres it, 1 puts its right or bottom edge there. The bearings are taken off because the
// ink does not start exactly at cairo's text origin.
void Text(cairo_t* cr, double x, double y, const std::string& text, double alignX, double alignY) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y - e.height * alignY - e.y_bearing);
  cairo_show_text(cr, text.c_str());
}

// One column of the picture: the highest of each level among the windows in it, and
// whether a clip was counted there.
struct Column {
  // Stays false where no window ends in the column, so that the curves pass over it instead of
  // dropping to the bottom.
  bool any = false;
  double peak[2] = {-HUGE_VAL, -HUGE_VAL};
  double rms[2] = {-HUGE_VAL, -HUGE_VAL};
  bool clip = false;
};

}  // namespace

bool LevelPlot::Draw(const FileReport& report, const std::string& path, std::string* error) {
  // When cairo cannot create the surface it still returns a valid object in an error state, on
  // which drawing does nothing, so the status of the write at the end is enough to report it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  const double w = kWidth - kLeft - kRight;
  const double h = kHeight - kTop - kBottom;
  const double* zones = report.settings.zoneLevels;  // max, alarm, warning, min

  // Levels from a little above the top zone down to 12 dB under the lowest, in steps of 6.
  const double top = std::ceil((std::max(zones[0], 0.0) + 3.0) / 6.0) * 6.0;
  // A lowest zone level of -40 gives -52, which goes down to -54. Both ends are multiples of 6, so
  // the grid lines fall on round levels.
  const double bottom = std::floor((zones[3] - 12.0) / 6.0) * 6.0;
  // Clamping puts silence, which may be minus infinity, on the bottom edge instead of at a
  // coordinate cairo cannot use.
  const auto yOf = [&](double db) {
    return kTop + h * (top - std::clamp(db, bottom, top)) / (top - bottom);
  };
  // Keeps the divisions by the duration valid for a file without frames.
  const double duration = std::max(report.durationSeconds, 1e-3);
  const auto xOf = [&](double t) { return kLeft + w * std::clamp(t / duration, 0.0, 1.0); };

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  // The zones, as the meter's bars colour them.
  const struct {
    double from, to;
    Colour colour;
  } bands[] = {{zones[1], zones[0], {0.97, 0.78, 0.78}},
               {zones[2], zones[1], {0.98, 0.93, 0.70}},
               {zones[3], zones[2], {0.82, 0.93, 0.82}},
               {bottom, zones[3], {0.94, 0.94, 0.94}},
               {zones[0], top, {0.90, 0.70, 0.70}}};
  for (const auto& b : bands) {
    // Two equal zone levels leave a band without height.
    if (b.to <= b.from) continue;
    Set(cr, b.colour);
    cairo_rectangle(cr, kLeft, yOf(b.to), w, yOf(b.from) - yOf(b.to));
    cairo_fill(cr);
  }

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  cairo_set_line_width(cr, 1);

  // dB axis: a grid line and a label every 6 dB (12 when the span is wide).
  const double dbStep = top - bottom > 96 ? 12.0 : 6.0;
  // The small tolerance keeps the bottom line in.
  for (double db = top; db >= bottom - 1e-9; db -= dbStep) {
    // The half pixel centres a line one unit wide on a row of pixels, so it is not smeared over
    // two.
    const double y = std::round(yOf(db)) + 0.5;
    Set(cr, kInk, 0.15);
    cairo_move_to(cr, kLeft, y);
    cairo_line_to(cr, kLeft + w, y);
    cairo_stroke(cr);
    Set(cr, kInk);
    Text(cr, kLeft - 6, y, TextFormat::Fixed(db, 0), 1.0, 0.5);
  }
  // Time axis.
  const double step = TimeStep(duration, 12);
  for (double t = 0.0; t <= duration + 1e-9; t += step) {
    const double x = std::round(xOf(t)) + 0.5;
    Set(cr, kInk, 0.15);
    cairo_move_to(cr, x, kTop);
    cairo_line_to(cr, x, kTop + h);
    cairo_stroke(cr);
    Set(cr, kInk);
    Text(cr, x, kTop + h + 8, TimeLabel(t, step), 0.5, 0.0);
  }
  Set(cr, kInk);
  cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, w - 1, h - 1);
  cairo_stroke(cr);
  Text(cr, kLeft + w / 2, kHeight - 8, "time (m:ss)", 0.5, 1.0);
  // The label is drawn around a moved origin, turned to read upwards; the restore brings back the
  // plain coordinates for what follows.
  cairo_save(cr);
  cairo_translate(cr, 16, kTop + h / 2);
  cairo_rotate(cr, -M_PI / 2);
  Text(cr, 0, 0, "level (dBFS)", 0.5, 0.5);
  cairo_restore(cr);
  cairo_set_font_size(cr, 14);
  const size_t slash = report.path.rfind('/');
  const std::string name = slash == std::string::npos ? report.path : report.path.substr(slash + 1);
  Text(cr, kLeft, 14,
       name + "  -  window " + std::to_string(report.settings.windowSamples) +
           " samples, clips: " + std::to_string(report.channel[0].clips) + " L, " +
           std::to_string(report.channel[1].clips) + " R",
       0.0, 0.0);

  // The windows, gathered into columns a pixel wide.
  const int columns = static_cast<int>(w);
  std::vector<Column> cols(static_cast<size_t>(columns));
  int64_t clipsBefore[2] = {0, 0};
  for (const WindowLevels& win : report.windows) {
    // A window's time is its end, so one that ends with the file maps to columns itself, one past
    // the last, and is clamped back.
    const int x = std::clamp(static_cast<int>((win.time / duration) * columns), 0, columns - 1);
    Column& col = cols[static_cast<size_t>(x)];
    col.any = true;
    for (int c = 0; c < 2; ++c) {
      col.peak[c] = std::max(col.peak[c], win.peakDb[c]);
      col.rms[c] = std::max(col.rms[c], win.rmsDb[c]);
      // The counts are running totals, so a clip shows as a change from the window before. This
      // needs the windows in time order.
      if (win.clips[c] != clipsBefore[c]) col.clip = true;
      clipsBefore[c] = win.clips[c];
    }
  }
  // Keeps the width of the curves from spilling over the frame; it is lifted before the clip
  // marks, which lie outside the plot.
  cairo_save(cr);
  cairo_rectangle(cr, kLeft, kTop, w, h);
  cairo_clip(cr);
  // Peak left, peak right, RMS left, RMS right: the RMS curves come last and lie on top.
  for (int series = 0; series < 4; ++series) {
    const int c = series % 2;
    const bool peak = series < 2;
    Set(cr, peak ? kPeak[c] : kRms[c]);
    cairo_set_line_width(cr, peak ? 1.2 : 1.6);
    bool drawing = false;
    for (int x = 0; x < columns; ++x) {
      const Column& col = cols[static_cast<size_t>(x)];
      // With few windows most columns are empty, and the line runs straight from one filled column
      // to the next.
      if (!col.any) continue;
      const double y = yOf(peak ? col.peak[c] : col.rms[c]);
      if (drawing) {
        cairo_line_to(cr, kLeft + x + 0.5, y);
      } else {
        cairo_move_to(cr, kLeft + x + 0.5, y);
        drawing = true;
      }
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  // A red mark above the plot where a clip was counted.
  Set(cr, kClip);
  for (int x = 0; x < columns; ++x) {
    if (!cols[static_cast<size_t>(x)].clip) continue;
    const double cx = kLeft + x + 0.5;
    // A triangle pointing down at the column, its tip one pixel above the plot.
    cairo_move_to(cr, cx - 4, kTop - 9);
    cairo_line_to(cr, cx + 4, kTop - 9);
    cairo_line_to(cr, cx, kTop - 1);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  if (report.windows.empty()) {
    Set(cr, kInk);
    Text(cr, kLeft + w / 2, kTop + h / 2, "shorter than one window: no level was published", 0.5,
         0.5);
  }

  // Legend, top right.
  cairo_set_font_size(cr, 12);
  const struct {
    const char* label;
    Colour colour;
  } legend[] = {{"peak L", kPeak[0]},
                {"peak R", kPeak[1]},
                {"RMS L", kRms[0]},
                {"RMS R", kRms[1]},
                {"clip", kClip}};
  // Five entries of 78 pixels each, ending at the plot's right edge; a new entry needs the 5
  // changed too.
  double lx = kLeft + w - 5 * 78;
  for (const auto& item : legend) {
    Set(cr, item.colour);
    cairo_rectangle(cr, lx, 9, 16, 10);
    cairo_fill(cr);
    Set(cr, kInk);
    Text(cr, lx + 21, 14, item.label, 0.0, 0.5);
    lx += 78;
  }

  // The surface has its own reference, so it outlives the context and can still be written.
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = path + ": cannot be written: " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace analyzer
