// docs/internals.md checked against the code, so that the guide cannot go
// stale: its card table, its report-section table and its glossary of
// global records must name what the code holds today, in files that exist;
// and the includes must point the way the guide says.
//
// What is taken from the code, and how:
//  - Card mnemonics: in model/, every string literal of two capital letters
//    compared with == or != or passed to a card's is("..") test; that is
//    how the comment reader, the geometry reader and the control-card loop
//    recognise their cards.
//  - Report section titles: every FORMAT text of the program (the literal
//    argument of FMT(...) or of a `Format name(...)` declaration, adjacent
//    literals joined) is laid out by the program's own FORMAT interpreter
//    with no values, which writes its records up to its first value field.
//    When the first record that holds more than blanks is a title between
//    runs of at least three spaced dashes ("- - - TITLE - - -"), the title
//    is a section title.  Sub-headings with fewer dashes ("- - ANGLES - -")
//    and dashed column captions later in a layout do not count.
//  - Global records: every name declared `extern` in a header of shared/.
//  - Rooms: the order of KAV2D_ROOMS in CMakeLists.txt.
// Comments are left out of the code before any of it is searched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/fmt.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = KAV2D_SOURCE_DIR;

// The folders that hold the program's code.
const char* const CODE_DIRS[] = {"engine", "model", "results", "shared"};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The source with its comments blanked (line ends kept); string and
// character literals are kept whole.
std::string without_comments(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < n && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      const std::size_t e = s.find("*/", i + 2);
      const std::size_t end = e == std::string::npos ? n : e + 2;
      for (; i < end; ++i)
        if (s[i] == '\n') out += '\n';
      out += ' ';
    } else if (s[i] == '"' || s[i] == '\'') {
      // A quote right after a digit or letter is a digit separator or part
      // of a prefix, not the start of a character literal.
      if (s[i] == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1]))) {
        out += s[i++];
        continue;
      }
      const char q = s[i];
      out += s[i++];
      while (i < n && s[i] != q && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n) out += s[i++];
        out += s[i++];
      }
      if (i < n) out += s[i++];
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The program's sources, as paths relative to the source tree, sorted.
std::vector<std::string> code_files(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(ROOT / dir)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".hpp"))
      files.push_back(fs::relative(e.path(), ROOT).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> all_code_files() {
  std::vector<std::string> all;
  for (const char* d : CODE_DIRS) {
    const auto f = code_files(d);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

// Comment-free text of each source file, read once.
const std::map<std::string, std::string>& code() {
  static const std::map<std::string, std::string> m = [] {
    std::map<std::string, std::string> r;
    for (const std::string& f : all_code_files()) r[f] = without_comments(read_text(ROOT / f));
    return r;
  }();
  return m;
}

// True when the code of `file` (a source of the program, or another file
// of the tree such as a benchmark) uses `name` as a word.
bool mentions(const std::string& file, const std::string& name) {
  const auto it = code().find(file);
  const std::string text =
      it != code().end() ? it->second : without_comments(read_text(ROOT / file));
  return std::regex_search(text, std::regex("\\b" + name + "\\b"));
}

std::string joined(const std::set<std::string>& s) {
  std::string r;
  for (const std::string& x : s) r += (r.empty() ? "" : ", ") + x;
  return r;
}

// A failure naming every entry of a list of faults that should be empty.
void expect_none(const std::set<std::string>& faults, const std::string& what) {
  EXPECT_TRUE(faults.empty()) << what << ": " << joined(faults);
}

// ------------------------------------------------------------ the guide

// One table of the guide: its header cells and its rows, backticks and
// surrounding blanks taken off every cell.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  int column(const std::string& name) const {
    for (std::size_t k = 0; k < header.size(); ++k)
      if (header[k] == name) return static_cast<int>(k);
    ADD_FAILURE() << "docs/internals.md: a table has no column \"" << name << "\"";
    return -1;
  }
};

std::string clean_cell(std::string c) {
  c.erase(std::remove(c.begin(), c.end(), '`'), c.end());
  const auto b = c.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return c.substr(b, c.find_last_not_of(' ') - b + 1);
}

std::vector<std::string> split_row(const std::string& line) {
  std::vector<std::string> cells;
  std::string l = line.substr(line.find('|') + 1);
  if (!l.empty() && l.back() == '|') l.pop_back();
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = l.find('|', start);
    cells.push_back(clean_cell(l.substr(start, bar == std::string::npos ? bar : bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return cells;
}

// The table under the heading `## heading` of the guide (every table row
// of that section, the first being the header).
Table guide_table(const std::string& heading) {
  std::istringstream in(read_text(ROOT / "docs/internals.md"));
  std::string line;
  bool inside = false, found = false;
  Table t;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("## ", 0) == 0) {
      inside = line == "## " + heading;
      found = found || inside;
      continue;
    }
    if (!inside || line.rfind("|", 0) != 0) continue;
    if (line.find("---") != std::string::npos &&
        line.find_first_not_of("|-: ") == std::string::npos)
      continue;  // the separator under the header
    if (t.header.empty()) t.header = split_row(line);
    else t.rows.push_back(split_row(line));
  }
  EXPECT_TRUE(found) << "docs/internals.md has no section \"## " << heading << "\"";
  EXPECT_FALSE(t.rows.empty()) << "docs/internals.md: no table under \"## " << heading << "\"";
  return t;
}

bool is_file(const std::string& rel) { return !rel.empty() && fs::is_regular_file(ROOT / rel); }

// The first identifier of a cell ("GEOMIN", "card_fr()" -> "card_fr").
std::string first_identifier(const std::string& cell) {
  std::smatch m;
  return std::regex_search(cell, m, std::regex("[A-Za-z_][A-Za-z0-9_]*")) ? m.str() : "";
}

// ------------------------------------------------------------ the code

// Card mnemonic -> the files of model/ that recognise it.
std::map<std::string, std::set<std::string>> recognised_mnemonics() {
  const std::regex compared("(?:==|!=)\\s*\"([A-Z]{2})\"|\"([A-Z]{2})\"\\s*(?:==|!=)|"
                            "\\bis\\(\\s*\"([A-Z]{2})\"\\s*\\)");
  std::map<std::string, std::set<std::string>> found;
  for (const std::string& f : code_files("model")) {
    const std::string& s = code().at(f);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), compared); it != std::sregex_iterator();
         ++it)
      for (int g = 1; g <= 3; ++g)
        if ((*it)[g].matched) found[(*it)[g].str()].insert(f);
  }
  return found;
}

// The FORMAT texts of a source: the string literals that follow FMT( or
// `Format name(`, adjacent literals joined, escapes undone.
std::vector<std::string> format_texts(const std::string& s) {
  std::vector<std::string> texts;
  const std::regex start("\\bFMT\\s*\\(|\\bFormat\\s+[A-Za-z_]\\w*\\s*[({]");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), start); it != std::sregex_iterator();
       ++it) {
    std::size_t i = static_cast<std::size_t>(it->position() + it->length());
    std::string text;
    bool any = false;
    for (;;) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      if (i >= s.size() || s[i] != '"') break;
      any = true;
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
          ++i;
          text += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
        } else {
          text += s[i];
        }
      }
      ++i;
    }
    if (any) texts.push_back(text);
  }
  return texts;
}

// The section title a FORMAT text opens with, or an empty string.
std::string section_title(const std::string& text) {
  const Format f(text);
  bool open = false;
  for (const std::string& rec : f.records({}, &open)) {
    if (rec.find_first_not_of(' ') == std::string::npos) continue;
    static const std::regex title("^ *-(?: -){2,} +([^ -](?:.*[^ -])?) +-(?: -){2,} *$");
    std::smatch m;
    return std::regex_match(rec, m, title) ? m.str(1) : std::string();
  }
  return {};
}

// Section title -> the files whose FORMAT texts open with it.
std::map<std::string, std::set<std::string>> section_titles() {
  std::map<std::string, std::set<std::string>> found;
  for (const auto& [file, text] : code())
    for (const std::string& t : format_texts(text)) {
      const std::string title = section_title(t);
      if (!title.empty()) found[title].insert(file);
    }
  return found;
}

// True when a FORMAT text of `file` holds `text`.
bool writes_text(const std::string& file, const std::string& text) {
  const auto it = code().find(file);
  if (it == code().end()) return false;
  for (const std::string& f : format_texts(it->second))
    if (f.find(text) != std::string::npos) return true;
  return false;
}

// Global record -> the header of shared/ that declares it extern.
std::map<std::string, std::string> global_records() {
  std::map<std::string, std::string> found;
  const std::regex decl("\\bextern\\s+([^;\"]*);");
  for (const std::string& f : code_files("shared")) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".hpp") continue;
    const std::string& s = code().at(f);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), decl); it != std::sregex_iterator();
         ++it) {
      // Declarators split at the commas outside template brackets; each
      // name is the last identifier of its declarator.
      const std::string d = (*it)[1].str();
      int depth = 0;
      std::string part;
      auto take = [&](const std::string& p) {
        std::string name;
        const std::regex id("[A-Za-z_][A-Za-z0-9_]*");
        for (auto j = std::sregex_iterator(p.begin(), p.end(), id); j != std::sregex_iterator();
             ++j)
          name = j->str();
        if (!name.empty()) found[name] = f;
      };
      for (char c : d) {
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (c == ',' && depth == 0) {
          take(part);
          part.clear();
        } else {
          part += c;
        }
      }
      take(part);
    }
  }
  return found;
}

// The rooms in the order of their arrows, as CMakeLists.txt lists them.
std::vector<std::string> rooms() {
  const std::string cm = read_text(ROOT / "CMakeLists.txt");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(cm, m, std::regex("set\\(KAV2D_ROOMS([^)]*)\\)")))
      << "CMakeLists.txt sets no KAV2D_ROOMS";
  std::vector<std::string> r;
  std::istringstream in(m.str(1));
  for (std::string w; in >> w;) r.push_back(w);
  return r;
}

// ------------------------------------------------------------ the tests

TEST(InternalsGuide, EveryCardMnemonicIsInTheCardTable) {
  const auto cards = recognised_mnemonics();
  // The comment, geometry and control cards number 35; far fewer found
  // means the rule above no longer sees how cards are recognised.
  ASSERT_GE(cards.size(), 25u) << "only " << cards.size() << " mnemonics found in model/";
  const Table t = guide_table("Cards");
  const int c_card = t.column("Card"), c_rec = t.column("Recognised in"),
            c_fn = t.column("Handled by"), c_file = t.column("Handler's file");
  ASSERT_TRUE(c_card >= 0 && c_rec >= 0 && c_fn >= 0 && c_file >= 0);
  std::set<std::string> missing, wrong_place, stale, bad_files;
  std::set<std::string> listed;
  for (const auto& row : t.rows) {
    ASSERT_EQ(row.size(), t.header.size()) << "a card row of docs/internals.md is not whole";
    const std::string& card = row[c_card];
    listed.insert(card);
    const auto it = cards.find(card);
    if (it == cards.end()) {
      stale.insert(card);
      continue;
    }
    if (!it->second.count(row[c_rec]))
      wrong_place.insert(card + " (listed in " + row[c_rec] + ", recognised in " +
                         joined(it->second) + ")");
    const std::string fn = first_identifier(row[c_fn]);
    if (!is_file(row[c_file]) || fn.empty() || !mentions(row[c_file], fn))
      bad_files.insert(card + " (" + row[c_fn] + " in " + row[c_file] + ")");
  }
  for (const auto& [card, files] : cards)
    if (!listed.count(card)) missing.insert(card + " (recognised in " + joined(files) + ")");
  expect_none(missing, "cards the code recognises, missing from the card table");
  expect_none(stale, "cards in the table that model/ no longer recognises");
  expect_none(wrong_place, "cards recognised elsewhere than the table says");
  expect_none(bad_files, "handlers that are not in the file the table names (or no such file)");
}

TEST(InternalsGuide, EveryReportSectionTitleIsInTheSectionTable) {
  const auto titles = section_titles();
  // Over twenty dashed section titles are written today; far fewer means
  // the extraction rule has stopped seeing them.
  ASSERT_GE(titles.size(), 20u) << "only " << titles.size() << " section titles found";
  const Table t = guide_table("Report sections");
  const int c_title = t.column("Title"), c_fn = t.column("Written by"), c_file = t.column("File");
  ASSERT_TRUE(c_title >= 0 && c_fn >= 0 && c_file >= 0);
  std::set<std::string> missing, bad_rows;
  std::multimap<std::string, std::string> listed;  // title -> file
  for (const auto& row : t.rows) {
    ASSERT_EQ(row.size(), t.header.size()) << "a section row of docs/internals.md is not whole";
    listed.emplace(row[c_title], row[c_file]);
    // Every row, dashed title or not, must name a file with a FORMAT text
    // that holds the title, and the writer it names.
    const std::string fn = first_identifier(row[c_fn]);
    const bool file_ok = is_file(row[c_file]);
    if (!file_ok || fn.empty() || !mentions(row[c_file], fn) ||
        !writes_text(row[c_file], row[c_title]))
      bad_rows.insert(row[c_title] + " (" + row[c_fn] + " in " + row[c_file] + ")");
  }
  for (const auto& [title, files] : titles) {
    bool ok = false;
    for (auto [b, e] = listed.equal_range(title); b != e; ++b) ok = ok || files.count(b->second);
    if (!ok) missing.insert(title + " (written in " + joined(files) + ")");
  }
  expect_none(missing,
              "section titles missing from the section table (or listed under another file)");
  expect_none(bad_rows,
              "section rows whose file does not exist, does not write the title or does not "
              "hold the writer named");
}

TEST(InternalsGuide, EveryGlobalRecordIsInTheGlossary) {
  const auto records = global_records();
  // About forty records are declared today.
  ASSERT_GE(records.size(), 30u) << "only " << records.size() << " extern declarations found";
  const Table t = guide_table("Global records");
  const int c_rec = t.column("Record"), c_hdr = t.column("Header"),
            c_w = t.column("Written by"), c_r = t.column("Read by");
  ASSERT_TRUE(c_rec >= 0 && c_hdr >= 0 && c_w >= 0 && c_r >= 0);
  std::set<std::string> missing, stale, wrong_header, bad_users, listed;
  const std::regex path("[a-z_]+/[A-Za-z0-9_/]+\\.(?:cpp|hpp)");
  for (const auto& row : t.rows) {
    ASSERT_EQ(row.size(), t.header.size()) << "a glossary row of docs/internals.md is not whole";
    const std::string& name = row[c_rec];
    listed.insert(name);
    const auto it = records.find(name);
    if (it == records.end()) {
      stale.insert(name);
      continue;
    }
    if (row[c_hdr] != it->second)
      wrong_header.insert(name + " (listed in " + row[c_hdr] + ", declared in " + it->second +
                          ")");
    // Every file named as a writer or reader exists and uses the record.
    for (int c : {c_w, c_r}) {
      const std::string& cell = row[c];
      for (auto j = std::sregex_iterator(cell.begin(), cell.end(), path);
           j != std::sregex_iterator(); ++j)
        if (!is_file(j->str()) || !mentions(j->str(), name))
          bad_users.insert(name + " in " + j->str());
    }
  }
  for (const auto& [name, header] : records)
    if (!listed.count(name)) missing.insert(name + " (" + header + ")");
  expect_none(missing, "global records missing from the glossary");
  expect_none(stale, "glossary rows for records shared/ no longer declares");
  expect_none(wrong_header, "records declared elsewhere than the glossary says");
  expect_none(bad_users,
              "writers or readers named in the glossary that do not exist or never use the "
              "record");
}

TEST(InternalsGuide, IncludesPointOneWay) {
  const std::vector<std::string> order = rooms();
  std::vector<std::string> engine_rooms;
  for (const std::string& r : order)
    if (r.rfind("engine/", 0) == 0) engine_rooms.push_back(r);
  ASSERT_GE(engine_rooms.size(), 2u) << "CMakeLists.txt lists no rooms of engine/";
  auto room_index = [&](const std::string& r) {
    const auto it = std::find(engine_rooms.begin(), engine_rooms.end(), r);
    return it == engine_rooms.end() ? -1 : static_cast<int>(it - engine_rooms.begin());
  };

  std::set<std::string> unlisted;
  for (const auto& e : fs::directory_iterator(ROOT / "engine")) {
    const std::string rel = fs::relative(e.path(), ROOT).generic_string();
    if (e.is_directory() && room_index(rel) < 0) unlisted.insert(rel);
    if (e.is_regular_file()) unlisted.insert(rel + " (a file outside every room)");
  }
  expect_none(unlisted, "engine/ holds what KAV2D_ROOMS does not list");

  // The folder of engine/ (its room), shared/, model/ or results/ that an
  // included header lies in.
  auto room_of = [&](const std::string& rel) -> std::string {
    for (const std::string& r : engine_rooms)
      if (rel.rfind(r + "/", 0) == 0) return r;
    for (const char* top : {"engine", "shared", "model", "results"})
      if (rel.rfind(std::string(top) + "/", 0) == 0) return top;
    return "";
  };
  const std::regex include("#\\s*include\\s*\"([^\"]+)\"");
  std::set<std::string> wrong;
  for (const auto& [file, text] : code()) {
    const std::string from = room_of(file);
    if (from != "shared" && from.rfind("engine", 0) != 0) continue;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
         it != std::sregex_iterator(); ++it) {
      std::string inc = (*it)[1].str();
      if (room_of(inc).empty())  // relative to the including file
        inc = (fs::path(file).parent_path() / inc).lexically_normal().generic_string();
      const std::string to = room_of(inc);
      bool bad = false;
      if (from == "shared") bad = to != "shared" && !to.empty();
      else if (to == "model" || to == "results" || to == "engine") bad = true;
      else if (to.rfind("engine/", 0) == 0) bad = room_index(to) > room_index(from);
      if (bad) wrong.insert(file + " includes " + inc);
    }
  }
  expect_none(wrong,
              "includes against the arrows (shared/ uses nothing above it; a room of engine/ "
              "uses only the rooms before it in KAV2D_ROOMS and never model/ or results/)");
}

}  // namespace
