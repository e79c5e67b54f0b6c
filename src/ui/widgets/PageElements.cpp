/*
 * Decides what of a page's markup goes into the page rebuilt from it. elementRule() gives an
 * element its treatment and the name it is written under, and keepsAttribute() then goes by that
 * written name. Names are compared exactly, so they must come in lower case. An unlisted attribute
 * is refused, while an unlisted element only loses its tags. The heading functions are for
 * headings whose size the page sets itself.
 */
#include "ui/widgets/PageElements.h"

#include <QStringList>
#include <array>
#include <unordered_map>

namespace ui {
namespace {

using Rules = std::unordered_map<std::string_view, ElementRule>;

// Each name is shown as itself. The table keeps views, not copies, so names must be string
// literals or live as long. emplace() does not overwrite: a name listed twice keeps its first
// rule.
void add(Rules& rules, ElementKind kind, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) rules.emplace(name, ElementRule{kind, name});
}

Rules makeRules() {
    Rules rules;
    add(rules, ElementKind::Kept,
        {"a",     "address", "b",      "big", "blockquote", "center", "cite", "code", "dd",  "dfn",
         "div",   "dl",      "dt",     "em",  "font",       "h1",     "h2",   "h3",   "h4",  "h5",
         "h6",    "i",       "kbd",    "li",  "nobr",       "ol",     "p",    "pre",  "s",   "samp",
         "small", "span",    "strong", "sub", "sup",        "tt",     "u",    "ul",   "var", "caption"});
    add(rules, ElementKind::Empty, {"br", "hr", "img"});
    add(rules, ElementKind::Table, {"table"});
    add(rules, ElementKind::TableSection, {"thead", "tbody", "tfoot"});
    add(rules, ElementKind::Row, {"tr"});
    add(rules, ElementKind::Cell, {"td", "th"});
    add(rules, ElementKind::Style, {"style"});
    add(rules, ElementKind::Link, {"link"});
    // An element whose content must not show has to be listed here; left unlisted it would be
    // Transparent and its text would appear in the page.
    add(rules, ElementKind::Dropped,
        {"script", "noscript", "template", "iframe", "frame",    "frameset", "object",   "embed",
         "applet", "param",    "select",   "option", "optgroup", "datalist", "textarea", "input",
         "svg",    "math",     "canvas",   "audio",  "video",    "source",   "track",    "map",
         "area",   "title",    "meta",     "base",   "noembed",  "noframes", "dialog"});
    // A form becomes a plain block while its input, select and textarea are dropped above, so its
    // wording stays without those controls.
    for (const std::string_view block :
         {"section", "article", "header", "footer", "nav", "main", "aside", "figure", "figcaption", "details",
          "summary", "fieldset", "legend", "form", "hgroup", "menu", "search"})
        rules.emplace(block, ElementRule{ElementKind::Kept, "div"});
    for (const std::string_view inlineName :
         {"abbr", "acronym", "mark", "label", "q", "time", "data", "bdi", "bdo", "output", "ruby", "wbr"})
        rules.emplace(inlineName, ElementRule{ElementKind::Kept, "span"});
    rules.emplace("strike", ElementRule{ElementKind::Kept, "s"});
    rules.emplace("del", ElementRule{ElementKind::Kept, "s"});
    rules.emplace("ins", ElementRule{ElementKind::Kept, "u"});
    return rules;
}

}  // namespace

ElementRule elementRule(std::string_view name) {
    static const Rules rules = makeRules();
    const auto rule = rules.find(name);
    return rule == rules.end() ? ElementRule{} : rule->second;
}

// The first three checks return at once, so href on anything but a link, or src on anything but a
// picture, is refused without a look at the general list. Script handlers such as onclick are in
// no list and so are refused.
bool keepsAttribute(std::string_view element, std::string_view attribute) {
    if (attribute == "href" || attribute == "name") return element == "a";
    if (attribute == "src") return element == "img";
    if (attribute == "colspan" || attribute == "rowspan" || attribute == "nowrap")
        return element == "td" || element == "th";
    // Used as a set: being in it is what counts, and the bool is not read.
    static const std::unordered_map<std::string_view, bool> everywhere = {
        {"id", true},          {"class", true},   {"style", true},  {"align", true},  {"valign", true},
        {"dir", true},         {"width", true},   {"height", true}, {"border", true}, {"cellspacing", true},
        {"cellpadding", true}, {"bgcolor", true}, {"color", true},  {"face", true},   {"size", true},
        {"start", true},       {"type", true},    {"value", true}};
    return everywhere.count(attribute) != 0;
}

bool keepsPageAttribute(std::string_view attribute) {
    return attribute == "dir" || attribute == "lang" || attribute == "bgcolor" || attribute == "text" ||
           attribute == "style";
}

int sizedHeadingLevel(std::string_view name) {
    // The length is checked first so that both characters exist. "h3" gives 3; "h6" and "hr" give
    // 0.
    if (name.size() != 2 || name[0] != 'h' || name[1] < '1' || name[1] > '5') return 0;
    return name[1] - '0';
}

namespace {

// Whether `declarations` give the font a size in pixels or points (the
// sizes in words the reader honours on a heading as it is).
bool setsLengthSize(const QString& declarations) {
    for (const QString& declaration : declarations.split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        const QString property = declaration.left(colon).trimmed().toLower();
        if (colon < 0 || (property != QLatin1String("font-size") && property != QLatin1String("font")))
            continue;
        const QString value = declaration.mid(colon + 1).toLower();
        // Looked for anywhere in the value, as the font shorthand has the size among other words:
        // "bold 14px serif" counts, "large" and "1.5em" do not.
        if (value.contains(QLatin1String("px")) || value.contains(QLatin1String("pt"))) return true;
    }
    return false;
}

}  // namespace

QString headingBlockStyle(int level, const QString& declarations) {
    struct Margins {
        int top;
        int bottom;
    };
    // The reader's own margins for h1 to h5.
    static constexpr std::array<Margins, 5> margins = {{{18, 12}, {16, 12}, {14, 12}, {12, 12}, {12, 4}}};
    // The level is checked before it is used as an index into the five margins.
    if (level < 1 || level > 5 || !setsLengthSize(declarations)) return {};
    const Margins margin = margins[level - 1];
    // Level 2 with "font-size:20px" gets bold, margins of 16 and 12 px, then the page's size.
    // Coming last, a margin the page sets wins over these. The declarations are joined on after
    // arg() has run, so a "%1" in them is not replaced.
    return QStringLiteral("font-weight:bold; margin-top:%1px; margin-bottom:%2px; ")
               .arg(margin.top)
               .arg(margin.bottom) +
           declarations;
}

}  // namespace ui
