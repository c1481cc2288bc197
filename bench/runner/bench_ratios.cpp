// Pairs every benchmark of this library with its anchors and prints the
// ratio of their times: ours / anchor, so 1.00 is par, below 1 faster.
//
// Naming convention of every benchmark in bench/:
//
//     <job>/<implementation>[/<case>...]
//
//  - <job> names the work done, the same for this library's call and for its
//    anchors (e.g. I420ToRGBA32, H264Encode_I420, ScreenCapture).
//  - <implementation> is "ours" or starts with "ours_" for this library
//    (ours_VideoEncodeRGBA32); anything else is an anchor, named after what
//    it drives directly (libyuv_I420ToABGR, swscale, libx264, memcpy).
//  - <case> is everything after: sizes and arguments (1280x720,
//    opus:1/channels:2). Google Benchmark's own suffixes (real_time,
//    repeats:N, ...) are left out when pairing.
//
// Every "ours" benchmark is paired with every anchor of the same job and
// case. Times are the medians of the repetitions when the run had
// --benchmark_repetitions, else the single run's; wall-clock (real) time.
//
// usage: bench_ratios [--csv FILE] [--gnuplot FILE --png FILE] RUN.json...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Measurement {
  std::string program;  // the JSON file it came from
  std::string name;     // the full benchmark name
  std::string job, implementation, case_name;
  bool follows_convention = false;
  double seconds = 0;
  int repetitions = 1;
  std::string error;  // set when the benchmark failed or skipped itself
};

struct Ratio {
  const Measurement* ours;
  const Measurement* anchor;
  double value;
};

bool is_ours(const std::string& implementation) {
  return implementation == "ours" || implementation.rfind("ours_", 0) == 0;
}

bool is_runner_suffix(const std::string& part) {
  static const char* kPrefixes[] = {
      "repeats:", "iterations:", "min_time:", "threads:", "min_warmup_time:"};
  if (part == "real_time" || part == "manual_time" || part == "process_time") return true;
  for (const char* p : kPrefixes) {
    if (part.rfind(p, 0) == 0) return true;
  }
  return false;
}

void split_name(Measurement& m) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = m.name.find('/', start);
    parts.push_back(m.name.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i < 2 || !is_runner_suffix(parts[i])) kept.push_back(parts[i]);
  }
  if (kept.size() < 2 || kept[0].empty() || kept[1].empty()) return;
  m.follows_convention = true;
  m.job = kept[0];
  m.implementation = kept[1];
  for (size_t i = 2; i < kept.size(); ++i) m.case_name += (i > 2 ? "/" : "") + kept[i];
}

double to_seconds(double value, const std::string& unit) {
  if (unit == "ns") return value * 1e-9;
  if (unit == "us") return value * 1e-6;
  if (unit == "ms") return value * 1e-3;
  return value;
}

std::string basename_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind(".json");
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// One run's benchmarks, in the order they ran: the median aggregate where
// there is one, the plain run otherwise, and every failure.
bool read_run(const std::string& path, std::vector<Measurement>& out) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "bench_ratios: cannot read %s\n", path.c_str());
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Google Benchmark writes counters it cannot compute (a coefficient of
  // variation over zeros) as bare NaN or inf, which JSON has no word for.
  text = std::regex_replace(text, std::regex(R"(:\s*-?(nan|NaN|inf|Inf|Infinity)\b)"), ": null");
  nlohmann::json run;
  try {
    run = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ratios: %s is not a benchmark JSON file: %s\n", path.c_str(),
                 e.what());
    return false;
  }
  std::map<std::string, size_t> index;  // run name -> position in out
  for (const auto& b : run.value("benchmarks", nlohmann::json::array())) {
    const std::string run_name = b.value("run_name", b.value("name", std::string()));
    const std::string aggregate = b.value("aggregate_name", std::string());
    const bool is_aggregate = b.value("run_type", std::string()) == "aggregate";
    if (is_aggregate && aggregate != "median") continue;
    if (is_aggregate && b.value("aggregate_unit", std::string("time")) != "time") continue;
    auto it = index.find(run_name);
    if (it == index.end()) {
      Measurement m;
      m.program = basename_of(path);
      m.name = run_name;
      split_name(m);
      it = index.emplace(run_name, out.size()).first;
      out.push_back(m);
    }
    Measurement& m = out[it->second];
    if (b.value("error_occurred", false)) {
      m.error = b.value("error_message", std::string("failed"));
      continue;
    }
    // A median overrides single repetitions seen before it.
    if (is_aggregate || m.repetitions == 1) {
      m.seconds = to_seconds(b.value("real_time", 0.0), b.value("time_unit", std::string("ns")));
      m.repetitions = is_aggregate ? b.value("repetitions", 1) : 1;
    }
  }
  return true;
}

std::string time_text(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

bool write_csv(const std::string& path, const std::vector<Ratio>& ratios) {
  std::ofstream out(path);
  out << "program,job,case,ours,anchor,ours_seconds,anchor_seconds,ratio\n";
  for (const Ratio& r : ratios) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%.9g,%.9g,%.4f", r.ours->seconds, r.anchor->seconds,
                  r.value);
    out << csv_field(r.ours->program) << ',' << csv_field(r.ours->job) << ','
        << csv_field(r.ours->case_name) << ',' << csv_field(r.ours->implementation) << ','
        << csv_field(r.anchor->implementation) << ',' << numbers << '\n';
  }
  return static_cast<bool>(out);
}

std::string gnuplot_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A horizontal bar per pair on a log-2 axis, from 1 to the ratio: green
// bars to the left are faster than the anchor, red ones to the right slower.
bool write_gnuplot(const std::string& path, const std::string& png,
                   const std::vector<Ratio>& ratios) {
  double low = 0.5, high = 2.0;
  for (const Ratio& r : ratios) {
    low = std::min(low, r.value / 1.5);
    high = std::max(high, r.value * 1.6);
  }
  std::ofstream out(path);
  const int rows = static_cast<int>(ratios.size());
  out << "set terminal pngcairo noenhanced size 1600," << 140 + 20 * rows << " font 'sans,9'\n"
      << "set output " << gnuplot_string(png) << "\n"
      << "set title 'QuelmoCodecs: time of this library / time of the anchor (median, "
         "lower is faster)'\n"
      << "set logscale x 2\n"
      << "set xrange [" << low << ":" << high << "]\n"
      << "set yrange [" << rows << ":-1]\n"
      << "set ytics nomirror\n"
      << "set grid xtics\n"
      << "set xlabel 'ours / anchor'\n"
      << "unset key\n"
      << "set style fill solid 0.85 noborder\n"
      << "set arrow from 1, graph 0 to 1, graph 1 nohead lw 1.5 lc rgb '#404040'\n"
      << "$data << EOD\n";
  int row = 0;
  for (const Ratio& r : ratios) {
    std::string label = r.ours->job + (r.ours->case_name.empty() ? "" : " " + r.ours->case_name) +
                        ": " + r.ours->implementation + " / " + r.anchor->implementation;
    const unsigned colour = r.value <= 1.0 ? 0x3c9b4a : 0xc8463c;
    out << row++ << ' ' << gnuplot_string(label) << ' ' << r.value << ' ' << std::min(1.0, r.value)
        << ' ' << std::max(1.0, r.value) << ' ' << colour << '\n';
  }
  out << "EOD\n"
      << "plot $data using 3:1:4:5:($1-0.38):($1+0.38):6:ytic(2) with boxxyerror lc rgb variable, "
         "\\\n     $data using 5:1:(sprintf('%.2f', $3)) with labels left offset 0.6,0\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string csv, gnuplot, png;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--csv" || a == "--gnuplot" || a == "--png") && i + 1 < argc) {
      (a == "--csv" ? csv : a == "--gnuplot" ? gnuplot : png) = argv[++i];
    } else if (a == "--help" || a.rfind("--", 0) == 0) {
      std::fprintf(a == "--help" ? stdout : stderr,
                   "usage: bench_ratios [--csv FILE] [--gnuplot FILE --png FILE] RUN.json...\n");
      return a == "--help" ? 0 : 2;
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty() || (!gnuplot.empty() && png.empty())) {
    std::fprintf(stderr,
                 "usage: bench_ratios [--csv FILE] [--gnuplot FILE --png FILE] RUN.json...\n");
    return 2;
  }
  std::vector<Measurement> all;
  for (const auto& path : inputs) {
    if (!read_run(path, all)) return 1;
  }

  // Pair within (program, job, case), keeping the order in which they ran.
  std::vector<Ratio> ratios;
  std::vector<const Measurement*> unpaired, failed, unnamed;
  std::map<std::string, std::vector<const Measurement*>> groups;
  std::vector<std::string> order;
  for (const Measurement& m : all) {
    if (!m.error.empty()) {
      failed.push_back(&m);
      continue;
    }
    if (!m.follows_convention) {
      unnamed.push_back(&m);
      continue;
    }
    const std::string key = m.program + '\n' + m.job + '\n' + m.case_name;
    if (groups.find(key) == groups.end()) order.push_back(key);
    groups[key].push_back(&m);
  }
  for (const auto& key : order) {
    const auto& group = groups[key];
    bool any_pair = false;
    for (const Measurement* ours : group) {
      if (!is_ours(ours->implementation)) continue;
      for (const Measurement* anchor : group) {
        if (is_ours(anchor->implementation) || anchor->seconds <= 0) continue;
        ratios.push_back({ours, anchor, ours->seconds / anchor->seconds});
        any_pair = true;
      }
    }
    if (!any_pair) unpaired.insert(unpaired.end(), group.begin(), group.end());
  }

  size_t w_job = 3, w_case = 4, w_ours = 4, w_anchor = 6;
  for (const Ratio& r : ratios) {
    w_job = std::max(w_job, r.ours->job.size());
    w_case = std::max(w_case, r.ours->case_name.size());
    w_ours = std::max(w_ours, r.ours->implementation.size());
    w_anchor = std::max(w_anchor, r.anchor->implementation.size());
  }
  const int j = static_cast<int>(w_job), c = static_cast<int>(w_case), o = static_cast<int>(w_ours),
            a = static_cast<int>(w_anchor);
  std::printf("%-*s  %-*s  %-*s  %-*s  %10s  %10s  %6s\n", j, "job", c, "case", o, "ours", a,
              "anchor", "ours", "anchor", "ratio");
  std::string previous;
  for (const Ratio& r : ratios) {
    if (!previous.empty() && previous != r.ours->program) std::printf("\n");
    previous = r.ours->program;
    std::printf("%-*s  %-*s  %-*s  %-*s  %10s  %10s  %6.2f\n", j, r.ours->job.c_str(), c,
                r.ours->case_name.c_str(), o, r.ours->implementation.c_str(), a,
                r.anchor->implementation.c_str(), time_text(r.ours->seconds).c_str(),
                time_text(r.anchor->seconds).c_str(), r.value);
  }
  if (!unpaired.empty()) {
    std::printf("\nwithout a pair (reference measurements):\n");
    for (const Measurement* m : unpaired) {
      std::printf("  %s: %s  %s\n", m->program.c_str(), m->name.c_str(),
                  time_text(m->seconds).c_str());
    }
  }
  if (!unnamed.empty()) {
    std::printf("\nnot named <job>/<implementation>[/<case>] (left out):\n");
    for (const Measurement* m : unnamed)
      std::printf("  %s: %s\n", m->program.c_str(), m->name.c_str());
  }
  if (!failed.empty()) {
    std::printf("\nskipped or failed:\n");
    for (const Measurement* m : failed) {
      std::printf("  %s: %s: %s\n", m->program.c_str(), m->name.c_str(), m->error.c_str());
    }
  }
  if (!csv.empty() && !write_csv(csv, ratios)) {
    std::fprintf(stderr, "bench_ratios: cannot write %s\n", csv.c_str());
    return 1;
  }
  if (!gnuplot.empty() && !write_gnuplot(gnuplot, png, ratios)) {
    std::fprintf(stderr, "bench_ratios: cannot write %s\n", gnuplot.c_str());
    return 1;
  }
  return 0;
}
