/*
 * Reads an SVG document in one forward pass into a list of filled polygons, and fits and clips
 * such polygons for drawing. SvgReader::Read steps from tag to tag; StartTag gathers the
 * attributes, ReadStyle applies them to a copy of the parent's style, Geometry flattens the
 * outline and Paint turns fill and stroke into polygons. Errors inside a tag go through Fail,
 * which sets mFailed and ends the loop, so the document is refused as a whole. mPoints adds up the
 * work over the whole document to keep it bounded.
 */
#include "framework/igraphics/svg_picture.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace iplug::igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Beyond these a document is not a drawing but an attempt to exhaust memory or time.
constexpr double kMaxMagnitude = 1e7;
// Counts outline points and the points of finished polygons together, over the whole document;
// exactly this many still pass.
constexpr size_t kMaxPoints = 1'000'000;
// Applies to each polyline on its own, as an estimate made before any dash is cut.
constexpr size_t kMaxDashes = 100'000;
constexpr int kMaxSegments = 1000;  // one curve or arc
// Elements open at the same time, the root included.
constexpr size_t kMaxDepth = 64;

struct Pt {
    double x = 0, y = 0;
};

// The flag alone says that the last point joins the first; the first point need not be repeated.
// Stroke drops a repeated one when path data supplies it anyway.
struct Polyline {
    std::vector<Pt> pts;
    bool closed = false;
};

enum class Join { Miter, Round, Bevel };
enum class Cap { Butt, Round, Square };

// What an element inherits: StartTag copies the parent's Style and ReadStyle changes the copy. The
// defaults are those of the root: black fill, no stroke. An empty dash list means a solid line,
// and a filled one holds an even number of lengths with a sum above zero, which Dash relies on.
struct Style {
    std::optional<IColor> fill = IColor(255, 0, 0, 0);
    std::optional<IColor> stroke;
    double strokeWidth = 1, miterLimit = 4, dashOffset = 0;
    double opacity = 1, fillOpacity = 1, strokeOpacity = 1;
    Join join = Join::Miter;
    Cap cap = Cap::Butt;
    std::vector<double> dashes;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up are accepted without decoding, so a name with UTF-8 letters is read whole.
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The size test has to come first, because std::equal reads as many characters from b as a
    // has. The casts matter too: std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One number in SVG's grammar (sign, digits, fraction, exponent); false when none starts at
// `p` or it is out of range. Independent of the process's locale.
bool ReadNumber(const char*& p, const char* end, double& out) {
    const char* q = p;
    bool negative = false;
    // The sign is taken off by hand since std::from_chars does not accept a leading plus.
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    const char* start = q;
    bool digits = false;
    while (q < end && IsDigit(*q)) ++q, digits = true;
    if (q < end && *q == '.')
        for (++q; q < end && IsDigit(*q); ++q) digits = true;
    if (!digits) return false;
    // An exponent is taken only when digits follow it. In \"2em\" the number ends after the 2 and
    // the letters are left for the caller to judge as a unit.
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && IsDigit(*e)) {
            while (e < end && IsDigit(*e)) ++e;
            q = e;
        }
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(start, q, v);
    if (ec != std::errc() || ptr != q || !std::isfinite(v) || std::fabs(v) > kMaxMagnitude) return false;
    out = negative ? -v : v;
    // The caller's position moves only on success, so after a failure it still stands at the sign
    // or first digit.
    p = q;
    return true;
}

// Spaces and at most one comma between numbers.
void SkipSeparator(const char*& p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    // A second comma stays where it is and makes the next ReadNumber fail, so \"1,,2\" is refused
    // while \"1 , 2\" passes.
    if (p < end && *p == ',') ++p;
    while (p < end && IsSpace(*p)) ++p;
}

// A list of numbers separated by spaces or commas; false on anything else.
bool ReadNumberList(std::string_view text, std::vector<double>& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && IsSpace(*p)) ++p;
    // Empty text is a valid, empty list. Numbers need no separator when the next one shows where
    // it starts: \"10-5\" gives 10 and -5.
    while (p < end) {
        double v;
        if (!ReadNumber(p, end, v)) return false;
        out.push_back(v);
        SkipSeparator(p, end);
    }
    return true;
}

enum class LengthKind { Absolute, Percent };

// A number with an optional absolute unit, in pixels; or a percentage.
bool ReadLength(std::string_view text, double dpi, double& out, LengthKind& kind) {
    text = Trim(text);
    const char* p = text.data();
    const char* end = p + text.size();
    double v;
    if (!ReadNumber(p, end, v)) return false;
    const std::string_view unit(p, static_cast<size_t>(end - p));
    // Pixels per unit.
    const struct {
        std::string_view unit;
        double factor;
    } units[] = {{"", 1},     {"px", 1},          {"pt", dpi / 72},   {"pc", dpi / 6},
                 {"in", dpi}, {"cm", dpi / 2.54}, {"mm", dpi / 25.4}, {"%", 1}};
    // A percentage is handed back as written, so \"50%\" gives 50; what it is relative to is up to
    // the caller. Most callers here refuse this kind.
    kind = unit == "%" ? LengthKind::Percent : LengthKind::Absolute;
    double factor = 0;
    for (const auto& u : units)
        if (unit == u.unit) factor = u.factor;
    // No entry in the table has factor 0, so it marks an unknown unit such as \"em\". A known one
    // scales: \"10mm\" at 72 dpi is 10 * 72 / 25.4, about 28.35 pixels.
    if (factor == 0) return false;
    out = v * factor;
    return true;
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A colour as SVG writes it; nullopt when it is not one we know.
std::optional<IColor> ReadColour(std::string_view s) {
    // Other four- and seven-character values, such as \"blue\", go on to the name table below.
    if (s.size() == 4 || s.size() == 7) {
        if (s[0] == '#') {
            int v[6] = {};
            for (size_t i = 1; i < s.size(); ++i)
                if ((v[i - 1] = HexDigit(s[i])) < 0) return std::nullopt;
            // Multiplying by 17 repeats the hex digit: f becomes 15 * 17 = 255 and 8 becomes 136,
            // the same as 88 in the long form.
            if (s.size() == 4) return IColor(255, v[0] * 17, v[1] * 17, v[2] * 17);
            return IColor(255, v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
        }
    }
    if (s.size() > 5 && EqualsNoCase(s.substr(0, 4), "rgb(") && s.back() == ')') {
        const char* p = s.data() + 4;
        const char* end = s.data() + s.size() - 1;
        int c[3];
        for (int i = 0; i < 3; ++i) {
            SkipSeparator(p, end);
            double v;
            if (!ReadNumber(p, end, v)) return std::nullopt;
            // Percentages are brought to the 0 to 255 scale before clamping: 20% gives 51, and
            // 120% ends at 255.
            if (p < end && *p == '%') ++p, v *= 2.55;
            c[i] = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
        }
        SkipSeparator(p, end);
        // Anything after the third component, such as an alpha value, makes the colour unknown
        // rather than being dropped.
        if (p != end) return std::nullopt;
        return IColor(255, c[0], c[1], c[2]);
    }
    static constexpr struct {
        const char* name;
        IColor colour;
    } kNames[] = {
        {"black", {255, 0, 0, 0}},        {"white", {255, 255, 255, 255}}, {"red", {255, 255, 0, 0}},
        {"green", {255, 0, 128, 0}},      {"blue", {255, 0, 0, 255}},      {"yellow", {255, 255, 255, 0}},
        {"orange", {255, 255, 165, 0}},   {"gray", {255, 128, 128, 128}},  {"grey", {255, 128, 128, 128}},
        {"silver", {255, 192, 192, 192}}, {"transparent", {0, 0, 0, 0}},
    };
    for (const auto& n : kNames)
        if (EqualsNoCase(s, n.name)) return n.colour;
    // The caller treats this as an invalid value and keeps the inherited paint, so an unlisted
    // name does not refuse the document.
    return std::nullopt;
}

double Cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }
Pt Sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt Add(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt Scale(Pt a, double s) { return {a.x * s, a.y * s}; }
double Length(Pt a) { return std::hypot(a.x, a.y); }

}  // namespace

// Reads the document element by element, keeping the inherited style of each open element.
class SvgReader {
public:
    SvgReader(std::string_view doc, double dpi) : mDoc(doc), mDpi(dpi) {}

    // Good for one call per reader, since the picture is moved out at the end. Each branch returns
    // the position after what it consumed, or the document's size after Fail, so the loop moves
    // forward on every turn. Shapes collected before an error are dropped with the reader.
    std::optional<SvgPicture> Read() {
        size_t pos = 0;
        // A UTF-8 byte order mark would otherwise count as text outside the root and refuse the
        // document.
        if (mDoc.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
        bool rootSeen = false;
        while (pos < mDoc.size() && !mFailed) {
            const size_t lt = mDoc.find('<', pos);
            const std::string_view text =
                mDoc.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos);
            // Text inside elements is not drawn; outside the root only spaces may stand.
            if (mOpen.empty() && !Trim(text).empty()) return std::nullopt;
            if (lt == std::string_view::npos) break;
            pos = lt;
            const std::string_view rest = mDoc.substr(pos);
            if (rest.substr(0, 4) == "<!--") {
                pos = Skip(pos + 4, "-->");
            } else if (rest.substr(0, 2) == "<?") {
                pos = Skip(pos + 2, "?>");
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                if (mOpen.empty()) return std::nullopt;
                pos = Skip(pos + 9, "]]>");
            } else if (rest.substr(0, 9) == "<!DOCTYPE") {
                // Without an internal subset: entities declared there are not expanded here.
                const size_t gt = mDoc.find('>', pos);
                if (rootSeen || gt == std::string_view::npos ||
                    mDoc.substr(pos, gt - pos).find('[') != std::string_view::npos)
                    return std::nullopt;
                pos = gt + 1;
            } else if (rest.substr(0, 2) == "</") {
                pos = EndTag(pos + 2);
            } else {
                // With nothing open, a start tag can only be the root; once one has been seen, the
                // document already had its root.
                if (mOpen.empty() && rootSeen) return std::nullopt;  // a second root
                rootSeen = true;
                pos = StartTag(pos + 1);
            }
        }
        // An element still open here means its end tag never came, which is refused like any other
        // malformed input.
        if (mFailed || !rootSeen || !mOpen.empty()) return std::nullopt;
        return std::move(mPicture);
    }

private:
    // One entry for each element whose end tag is still to come, the innermost last. EndTag
    // compares against that last entry, and StartTag takes the inherited style from it.
    struct Open {
        std::string name;
        Style style;
        // Stays false for shapes, unknown elements and hidden groups, and then nothing beneath
        // them is drawn.
        bool drawsChildren = false;
    };
    using Attributes = std::vector<std::pair<std::string_view, std::string>>;

    std::string_view mDoc;
    double mDpi;
    bool mFailed = false;
    std::vector<Open> mOpen;
    SvgPicture mPicture;
    double mTolerance = 0.05;  // flattening error in user units
    // Never goes down: a shape's outline is counted first, then the polygons made from it.
    size_t mPoints = 0;

    // Returning the document's size lets parsing steps pass the result on as a position. Scans
    // from there stop at once, so callers may check mFailed after a further step instead of before
    // it.
    size_t Fail() {
        mFailed = true;
        return mDoc.size();
    }

    size_t Skip(size_t from, std::string_view terminator) {
        const size_t at = mDoc.find(terminator, from);
        return at == std::string_view::npos ? Fail() : at + terminator.size();
    }

    size_t ReadName(size_t pos, std::string_view& name) {
        const size_t start = pos;
        if (pos >= mDoc.size() || !IsNameStart(mDoc[pos])) return Fail();
        while (pos < mDoc.size() && IsNameChar(mDoc[pos])) ++pos;
        name = mDoc.substr(start, pos - start);
        return pos;
    }

    size_t SkipSpaces(size_t pos) const {
        while (pos < mDoc.size() && IsSpace(mDoc[pos])) ++pos;
        return pos;
    }

    size_t EndTag(size_t pos) {
        std::string_view name;
        pos = SkipSpaces(ReadName(pos, name));
        // Only the innermost open element may be closed, so \"<g><path></g>\" is refused. mFailed
        // is tested first because name stays empty when ReadName fails.
        if (mFailed || pos >= mDoc.size() || mDoc[pos] != '>' || mOpen.empty() || mOpen.back().name != name)
            return Fail();
        mOpen.pop_back();
        return pos + 1;
    }

    // The five predefined entities and character references; false for anything else.
    static bool Unescape(std::string_view raw, std::string& out) {
        for (size_t i = 0; i < raw.size(); ++i) {
            // XML does not allow a bare less-than sign in an attribute value; it has to be written
            // as a reference.
            if (raw[i] == '<') return false;
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos) return false;
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            const auto* entity =
                std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) { return e.first == ref; });
            if (entity != std::end(kEntities)) {
                out += entity->second;
            } else if (ref.size() > 1 && ref[0] == '#') {
                // Characters our attributes can use are ASCII; others are not read anyway.
                const bool hex = ref[1] == 'x';
                unsigned value = 0;
                const auto [ptr, ec] =
                    std::from_chars(ref.data() + (hex ? 2 : 1), ref.data() + ref.size(), value, hex ? 16 : 10);
                // The whole reference must be digits of the chosen base. \"&#x41;\" gives A, while
                // \"&#4x;\" and \"&#0;\" are refused.
                if (ec != std::errc() || ptr != ref.data() + ref.size() || value == 0 || value > 0x10FFFF) return false;
                out += value < 0x80 ? static_cast<char>(value) : '?';
            } else {
                return false;
            }
            // Jumps to the semicolon; the loop's own increment then steps past it.
            i = semi;
        }
        return true;
    }

    // Reads the tag to its end before acting on it, so an element is drawn with all its attributes
    // known. Shapes are painted here, at the start tag, which puts them in document order.
    size_t StartTag(size_t pos) {
        std::string_view name;
        pos = ReadName(pos, name);
        Attributes attributes;
        bool selfClosing = false;
        while (!mFailed) {
            const size_t afterSpace = SkipSpaces(pos);
            if (afterSpace >= mDoc.size()) return Fail();
            if (mDoc[afterSpace] == '>') {
                pos = afterSpace + 1;
                break;
            }
            if (mDoc.substr(afterSpace, 2) == "/>") {
                pos = afterSpace + 2;
                selfClosing = true;
                break;
            }
            if (afterSpace == pos) return Fail();  // attributes are separated by spaces
            std::string_view attribute;
            pos = SkipSpaces(ReadName(afterSpace, attribute));
            if (mFailed || pos >= mDoc.size() || mDoc[pos] != '=') return Fail();
            pos = SkipSpaces(pos + 1);
            if (pos >= mDoc.size() || (mDoc[pos] != '"' && mDoc[pos] != '\'')) return Fail();
            // The closing quote must be the same character as the opening one, so the other kind
            // may stand inside the value.
            const size_t close = mDoc.find(mDoc[pos], pos + 1);
            if (close == std::string_view::npos) return Fail();
            std::string value;
            if (!Unescape(mDoc.substr(pos + 1, close - pos - 1), value)) return Fail();
            for (const auto& [n, v] : attributes)
                if (n == attribute) return Fail();
            // The name is a view into the document, but the value is a copy of its own because
            // Unescape may change it.
            attributes.emplace_back(attribute, std::move(value));
            pos = close + 1;
        }
        if (mFailed) return pos;
        if (mOpen.size() >= kMaxDepth) return Fail();

        // The child starts from the parent's finished style; later changes to the copy never reach
        // the parent or its siblings.
        Open element{std::string(name), mOpen.empty() ? Style() : mOpen.back().style, false};
        if (mOpen.empty()) {
            bool displayed = true;
            if (name != "svg" || !ReadRoot(attributes) || !ReadStyle(attributes, element.style, displayed))
                return Fail();
            element.drawsChildren = true;
        } else if (mOpen.back().drawsChildren) {
            Element(name, attributes, element);
        }
        if (mFailed) return pos;
        // Elements that are not drawn are pushed as well, so their end tags and nesting are still
        // checked. A self-closing element has no end tag to wait for and is left out.
        if (!selfClosing) mOpen.push_back(std::move(element));
        return pos;
    }

    static const std::string* Find(const Attributes& attributes, std::string_view name) {
        for (const auto& [n, v] : attributes)
            if (n == name) return &v;
        return nullptr;
    }

    bool ReadRoot(const Attributes& attributes) {
        double size[2] = {0, 0};
        const char* names[2] = {"width", "height"};
        for (int i = 0; i < 2; ++i) {
            if (const std::string* v = Find(attributes, names[i])) {
                LengthKind kind;
                if (!ReadLength(*v, mDpi, size[i], kind) || size[i] < 0) return false;
                // Zero means no size of its own, which sends the code below to the view box.
                if (kind == LengthKind::Percent) size[i] = 0;  // relative to a viewport we do not have
            }
        }
        if (const std::string* v = Find(attributes, "viewBox")) {
            std::vector<double> box;
            // A box too small to scale from is as unusable as an empty one.
            if (!ReadNumberList(*v, box) || box.size() != 4 || box[2] < 1e-6 || box[3] < 1e-6) return false;
            mPicture.mBox = SvgBox{box[0], box[1], box[2], box[3]};
        } else if (size[0] > 0 && size[1] > 0) {
            mPicture.mBox = SvgBox{0, 0, size[0], size[1]};
        }
        // One missing side replaces both: a width of 200 alone with a view box of 100 by 50 gives
        // 100 by 50. With no view box either, the size is 0 by 0 and the picture has no content
        // box.
        if (size[0] <= 0 || size[1] <= 0) {  // no size of its own: the view box's
            size[0] = mPicture.mBox ? mPicture.mBox->w : 0;
            size[1] = mPicture.mBox ? mPicture.mBox->h : 0;
        }
        mPicture.mWidth = static_cast<float>(size[0]);
        mPicture.mHeight = static_cast<float>(size[1]);
        // Ties the flattening error to the drawing's size, so curves look equally smooth at any
        // user unit. A box of 300 by 400 has a diagonal of 500 and allows an error of 0.125.
        // Without a box the default stays.
        if (mPicture.mBox) mTolerance = std::hypot(mPicture.mBox->w, mPicture.mBox->h) / 4000;
        return true;
    }

    // Presentation attributes, then the `style` attribute's declarations over them.
    bool ReadStyle(const Attributes& attributes, Style& style, bool& displayed) {
        for (const auto& [name, value] : attributes)
            if (name != "style" && !Property(style, name, value, displayed)) return false;
        if (const std::string* css = Find(attributes, "style")) {
            std::string_view rest(*css);
            while (!rest.empty()) {
                const size_t semi = rest.find(';');
                const std::string_view declaration = rest.substr(0, semi);
                rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
                // Empty declarations are accepted, as after the last semicolon in \"fill:red;\".
                if (Trim(declaration).empty()) continue;
                const size_t colon = declaration.find(':');
                if (colon == std::string_view::npos) return false;
                if (!Property(style, Trim(declaration.substr(0, colon)), Trim(declaration.substr(colon + 1)),
                              displayed))
                    return false;
            }
        }
        return true;
    }

    // Applies one property; false only when its number cannot be read. Unknown keywords
    // leave the inherited value, as SVG does with an invalid value.
    bool Property(Style& s, std::string_view name, std::string_view value, bool& displayed) {
        value = Trim(value);
        // Nothing to do: the style already holds the parent's value.
        if (value == "inherit") return true;
        // The number must fill the whole value, so \"2px\" is refused here although length accepts
        // it.
        auto number = [&](double& out, double lo) {
            double v;
            const char* p = value.data();
            const char* end = p + value.size();
            if (!ReadNumber(p, end, v) || p != end || v < lo) return false;
            out = v;
            return true;
        };
        // Percentages are refused, since there is no viewport to take them from.
        auto length = [&](double& out, bool negativeAllowed) {
            LengthKind kind;
            double v;
            if (!ReadLength(value, mDpi, v, kind) || kind != LengthKind::Absolute || (v < 0 && !negativeAllowed))
                return false;
            out = v;
            return true;
        };
        // An unknown colour leaves the paint as inherited, while \"none\" clears it, so a child
        // can drop a fill its group has set.
        auto paint = [&](std::optional<IColor>& out) {
            if (value == "none" || value.substr(0, 4) == "url(")
                out.reset();  // gradients and patterns are not drawn
            else if (auto c = ReadColour(value))
                out = c;
        };
        auto opacity = [&](double& out) {
            double v;
            // The low bound lets negative numbers through to be clamped: -1 becomes 0 and 1.7
            // becomes 1, and neither refuses the document.
            if (!number(v, -kMaxMagnitude)) return false;
            out = std::clamp(v, 0.0, 1.0);
            return true;
        };
        if (name == "fill")
            paint(s.fill);
        else if (name == "stroke")
            paint(s.stroke);
        else if (name == "stroke-width")
            return length(s.strokeWidth, false);
        else if (name == "stroke-miterlimit")
            return number(s.miterLimit, 1);
        else if (name == "stroke-dashoffset")
            return length(s.dashOffset, true);
        else if (name == "fill-opacity")
            return opacity(s.fillOpacity);
        else if (name == "stroke-opacity")
            return opacity(s.strokeOpacity);
        else if (name == "opacity") {
            double v;
            if (!opacity(v)) return false;
            // The style came with the parent's opacity, so nested values multiply: 0.5 inside a
            // group of 0.5 ends at 0.25.
            s.opacity *= v;  // group opacity, approximated per shape
        } else if (name == "stroke-linejoin") {
            if (value == "round")
                s.join = Join::Round;
            else if (value == "bevel")
                s.join = Join::Bevel;
            else if (value == "miter")
                s.join = Join::Miter;
        } else if (name == "stroke-linecap") {
            if (value == "round")
                s.cap = Cap::Round;
            else if (value == "square")
                s.cap = Cap::Square;
            else if (value == "butt")
                s.cap = Cap::Butt;
        } else if (name == "stroke-dasharray") {
            // Cleared before reading, so \"none\" or a list of zeros replaces an inherited pattern
            // with a solid line.
            s.dashes.clear();
            if (value == "none") return true;
            std::vector<double> dashes;
            std::string_view rest = value;
            while (!rest.empty()) {  // lengths may carry units
                // npos is the largest size_t, so min picks whichever separator comes first, and
                // npos only when there is none. In \"5 , 3\" the cut falls at the space, the comma
                // then yields an empty item that is skipped, and 3 follows.
                const size_t cut = std::min(rest.find(','), rest.find_first_of(" \t\r\n"));
                const std::string_view item = rest.substr(0, cut);
                rest = cut == std::string_view::npos ? std::string_view() : Trim(rest.substr(cut + 1));
                if (Trim(item).empty()) continue;
                LengthKind kind;
                double v;
                if (!ReadLength(item, mDpi, v, kind) || kind != LengthKind::Absolute || v < 0) return false;
                dashes.push_back(v);
            }
            if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
            double total = 0;
            for (double d : dashes) total += d;
            // A zero sum must not reach Dash, which divides by the pattern's length.
            if (total > 0) s.dashes = std::move(dashes);
        } else if (name == "display") {
            if (value == "none") displayed = false;
        }
        return true;
    }

    // An element inside a drawn container: a group, a shape, or something not drawn.
    void Element(std::string_view name, const Attributes& attributes, Open& element) {
        bool displayed = true;
        if (!ReadStyle(attributes, element.style, displayed)) {
            // One unreadable number refuses the whole document, not just this element.
            Fail();
            return;
        }
        // Transforms are not part of the subset: better not drawn than drawn in the wrong place.
        if (!displayed || Find(attributes, "transform")) return;
        if (name == "g") {
            // Set only here, after the hidden and transform test, so the children of a group that
            // fails the test are parsed but not drawn.
            element.drawsChildren = true;
            return;
        }
        std::vector<Polyline> outline;
        if (!Geometry(name, attributes, outline)) {
            Fail();
            return;
        }
        Paint(element.style, outline);
    }

    // A missing attribute is 0. An unreadable one clears ok and leaves it so, which lets Geometry
    // read several attributes in a row and check once.
    double Attribute(const Attributes& attributes, const char* name, bool& ok, bool negativeAllowed = true) {
        const std::string* v = Find(attributes, name);
        if (!v) return 0;
        LengthKind kind;
        double out;
        if (!ReadLength(*v, mDpi, out, kind) || kind != LengthKind::Absolute || (out < 0 && !negativeAllowed)) {
            ok = false;
            return 0;
        }
        return out;
    }

    // The element's outline as polylines; false when it is malformed. Elements we do not
    // draw give no outline.
    bool Geometry(std::string_view name, const Attributes& a, std::vector<Polyline>& out) {
        bool ok = true;
        if (name == "path") {
            const std::string* d = Find(a, "d");
            return !d || PathData(*d, out);
        }
        if (name == "rect") {
            const double x = Attribute(a, "x", ok), y = Attribute(a, "y", ok);
            const double w = Attribute(a, "width", ok, false), h = Attribute(a, "height", ok, false);
            double rx = Attribute(a, "rx", ok, false), ry = Attribute(a, "ry", ok, false);
            if (!ok) return false;
            // A rectangle without area is valid but gives no outline, so its stroke is not drawn
            // either.
            if (w <= 0 || h <= 0) return true;
            if (!Find(a, "rx")) rx = ry;
            if (!Find(a, "ry")) ry = rx;
            // Each radius is held to half its side so that opposite corners cannot overlap. With
            // width 100, height 20 and only rx=30, ry is first taken as 30 and then cut to 10,
            // while rx stays 30.
            rx = std::min(rx, w / 2);
            ry = std::min(ry, h / 2);
            Polyline& r = out.emplace_back();
            r.closed = true;
            if (rx <= 0 || ry <= 0) {
                r.pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
                return true;
            }
            // Corners clockwise from the top right, each a quarter of an ellipse.
            const Pt centres[4] = {
                {x + w - rx, y + ry}, {x + w - rx, y + h - ry}, {x + rx, y + h - ry}, {x + rx, y + ry}};
            // Angles grow clockwise with y pointing down, so -90 degrees is the top of an ellipse.
            // Each quarter ends where a straight side begins, and the sides need no points of
            // their own, as they run from one arc's last point to the next one's first.
            for (int c = 0; c < 4; ++c) EllipseArc(r.pts, centres[c], rx, ry, -kPi / 2 + c * kPi / 2, kPi / 2, true);
            return Budget(r.pts.size());
        }
        if (name == "circle" || name == "ellipse") {
            const double cx = Attribute(a, "cx", ok), cy = Attribute(a, "cy", ok);
            const double rx = Attribute(a, name == "circle" ? "r" : "rx", ok, false);
            const double ry = name == "circle" ? rx : Attribute(a, "ry", ok, false);
            if (!ok) return false;
            if (rx <= 0 || ry <= 0) return true;
            Polyline& e = out.emplace_back();
            e.closed = true;
            EllipseArc(e.pts, {cx, cy}, rx, ry, 0, 2 * kPi, true);
            // A full turn with its start point gives n + 1 points, the last equal to the first but
            // for rounding.
            e.pts.pop_back();  // back at the start
            return Budget(e.pts.size());
        }
        if (name == "line") {
            const Pt p1{Attribute(a, "x1", ok), Attribute(a, "y1", ok)};
            const Pt p2{Attribute(a, "x2", ok), Attribute(a, "y2", ok)};
            out.push_back({{p1, p2}, false});
            return ok;
        }
        if (name == "polyline" || name == "polygon") {
            std::vector<double> numbers;
            const std::string* points = Find(a, "points");
            if (points && (!ReadNumberList(*points, numbers) || numbers.size() % 2)) return false;
            if (numbers.empty()) return true;
            Polyline& p = out.emplace_back();
            p.closed = name == "polygon";
            for (size_t i = 0; i < numbers.size(); i += 2) p.pts.push_back({numbers[i], numbers[i + 1]});
            return Budget(p.pts.size());
        }
        return true;  // not drawn
    }

    // Adds to the running total and tells whether it is still within the limit. Budget(0) only
    // asks, which is how Paint notices what ToFloat has added.
    bool Budget(size_t points) {
        mPoints += points;
        return mPoints <= kMaxPoints;
    }

    int Segments(double radius, double sweep) const {
        // A chord spanning the angle s strays from its circle by r * (1 - cos(s / 2)); solving for
        // the tolerance gives the step. For radius 10 and tolerance 0.05 the step is about 0.2
        // radians, so a full circle takes 32 segments. For radii within the tolerance quarter
        // turns are enough, and the acos argument stays between 0 and 1.
        const double step = radius > mTolerance ? 2 * std::acos(1 - mTolerance / radius) : kPi / 2;
        return std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, kMaxSegments);
    }

    // Points of an axis-aligned elliptical arc; the start point only when `withStart`.
    void EllipseArc(std::vector<Pt>& pts, Pt c, double rx, double ry, double start, double sweep,
                    bool withStart) const {
        // The larger radius sets the count, so the flatter direction is at least as fine as the
        // tolerance asks.
        const int n = Segments(std::max(rx, ry), sweep);
        for (int i = withStart ? 0 : 1; i <= n; ++i) {
            const double t = start + sweep * i / n;
            pts.push_back({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
        }
    }

    // Path data: every command, absolute and relative, curves flattened within the tolerance.
    bool PathData(std::string_view d, std::vector<Polyline>& out) {
        const char* p = d.data();
        const char* end = p + d.size();
        char command = 0;
        Pt cur, start, control;  // control: the last curve's second control point
        char previous = 0;
        size_t points = 0;
        auto read = [&](double& v) {
            SkipSeparator(p, end);
            return ReadNumber(p, end, v);
        };
        // A flag is a single character and may touch what follows: \"0110\" is the flags 0 and 1
        // and then the number 10. ReadNumber would take it all as one number.
        auto flag = [&](bool& f) {
            SkipSeparator(p, end);
            if (p >= end || (*p != '0' && *p != '1')) return false;
            f = *p++ == '1';
            return true;
        };
        // Moves cur with every point, so curve code has to copy its start before flattening. The
        // points are counted here and charged to mPoints only at the end of the path.
        auto lineTo = [&](Pt to) {
            if (out.empty() || out.back().closed) out.push_back({{cur}, false});  // after Z, from its start
            out.back().pts.push_back(to);
            cur = to;
            ++points;
        };
        while (true) {
            while (p < end && IsSpace(*p)) ++p;
            if (p >= end) break;
            if (std::isalpha(static_cast<unsigned char>(*p))) {
                command = *p++;
            } else if (command == 0 || command == 'Z' || command == 'z') {
                return false;  // numbers with no command, or after Z
            } else if (command == 'M' || command == 'm') {
                command = command == 'M' ? 'L' : 'l';  // further pairs after a move are lines
            }
            const bool rel = std::islower(static_cast<unsigned char>(command));
            // Fixed before the command moves cur, so the control points and end of a relative
            // curve are all measured from where the curve starts, not from one another.
            const Pt base = rel ? cur : Pt{};
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
            // Path data has to begin with a move. Empty data never gets here and is a valid path
            // without an outline.
            if (out.empty() && upper != 'M') return false;
            double v[7];
            switch (upper) {
                case 'M':
                    if (!read(v[0]) || !read(v[1])) return false;
                    // Both are set, because Z returns cur to start. A leading \"m\" acts like
                    // \"M\", as cur is still at the origin.
                    cur = start = {base.x + v[0], base.y + v[1]};
                    out.push_back({{cur}, false});
                    ++points;
                    break;
                case 'Z':
                    if (!out.empty() && !out.back().closed) out.back().closed = true;
                    cur = start;
                    break;
                case 'L':
                    if (!read(v[0]) || !read(v[1])) return false;
                    lineTo({base.x + v[0], base.y + v[1]});
                    break;
                case 'H':
                    if (!read(v[0])) return false;
                    lineTo({(rel ? cur.x : 0) + v[0], cur.y});
                    break;
                case 'V':
                    if (!read(v[0])) return false;
                    lineTo({cur.x, (rel ? cur.y : 0) + v[0]});
                    break;
                case 'C':
                case 'S':
                case 'Q':
                case 'T': {
                    // Numbers to read: three points for C, two for S and Q, one for T.
                    const int count = upper == 'C' ? 6 : upper == 'T' ? 2 : 4;
                    for (int i = 0; i < count; ++i)
                        if (!read(v[i])) return false;
                    // S and T reflect the previous curve's control point, or start from here.
                    const char prev = static_cast<char>(std::toupper(static_cast<unsigned char>(previous)));
                    const bool smoothCubic = upper == 'S' && (prev == 'C' || prev == 'S');
                    const bool smoothQuad = upper == 'T' && (prev == 'Q' || prev == 'T');
                    // The mirror image of control through cur, so the curve leaves in the
                    // direction the last one arrived. With cur at (10, 10) and control at (8, 6)
                    // it is (12, 14).
                    const Pt reflected = (smoothCubic || smoothQuad) ? Sub(Scale(cur, 2), control) : cur;
                    Pt c1, c2, to;
                    if (upper == 'C') {
                        c1 = {base.x + v[0], base.y + v[1]};
                        c2 = {base.x + v[2], base.y + v[3]};
                        to = {base.x + v[4], base.y + v[5]};
                    } else if (upper == 'S') {
                        c1 = reflected;
                        c2 = {base.x + v[0], base.y + v[1]};
                        to = {base.x + v[2], base.y + v[3]};
                    } else {
                        const Pt q = upper == 'Q' ? Pt{base.x + v[0], base.y + v[1]} : reflected;
                        to = upper == 'Q' ? Pt{base.x + v[2], base.y + v[3]} : Pt{base.x + v[0], base.y + v[1]};
                        // The same curve as a cubic.
                        c1 = Add(cur, Scale(Sub(q, cur), 2.0 / 3));
                        c2 = Add(to, Scale(Sub(q, to), 2.0 / 3));
                        // T has to mirror the quadratic's own point, not the cubic's c2 computed
                        // from it.
                        control = q;
                    }
                    if (upper == 'C' || upper == 'S') control = c2;
                    const Pt p0 = cur;
                    // Bounds the curve's second derivative, which is at most six times this
                    // length. A chord over 1/n of the curve is then off by at most 0.75 * bend /
                    // n², and that gives n. From (0, 0) to (10, 0) with control points (0, 10) and
                    // (10, 10), bend is about 14.1 and a tolerance of 0.05 gives 15 segments.
                    const double bend =
                        std::max(Length(Add(Sub(p0, Scale(c1, 2)), c2)), Length(Add(Sub(c1, Scale(c2, 2)), to)));
                    const int n =
                        std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * bend / mTolerance))), 1, kMaxSegments);
                    for (int i = 1; i <= n; ++i) {
                        const double t = static_cast<double>(i) / n, u = 1 - t;
                        lineTo({u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x,
                                u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y});
                    }
                    break;
                }
                case 'A': {
                    bool large, sweep;
                    if (!read(v[0]) || !read(v[1]) || !read(v[2]) || !flag(large) || !flag(sweep) || !read(v[3]) ||
                        !read(v[4]))
                        return false;
                    ArcTo(lineTo, cur, v[0], v[1], v[2], large, sweep, {base.x + v[3], base.y + v[4]});
                    break;
                }
                default: return false;
            }
            // Kept so that S and T can tell whether a matching curve came just before; after a
            // line or a move they start from cur.
            previous = command;
            // Checked after each command, so a long path stops within one curve's points of the
            // limit and not at its end.
            if (!Budget(0) || mPoints + points > kMaxPoints) return false;
        }
        return Budget(points);
    }

    // An elliptical arc in endpoint form, converted to its centre (SVG's implementation notes).
    template <typename LineTo>
    void ArcTo(LineTo& lineTo, Pt from, double rx, double ry, double angle, bool large, bool sweep, Pt to) const {
        // With equal ends the ellipse is not determined, and SVG leaves such an arc out.
        if (from.x == to.x && from.y == to.y) return;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0 || ry == 0) {
            lineTo(to);
            return;
        }
        // From here on the work is in a frame turned by the ellipse's angle, with its origin
        // midway between the ends. There from is (x1, y1) and to is (-x1, -y1), which leaves only
        // the centre to find.
        const double phi = angle * kPi / 180, cs = std::cos(phi), sn = std::sin(phi);
        const double hx = (from.x - to.x) / 2, hy = (from.y - to.y) / 2;
        const double x1 = cs * hx + sn * hy, y1 = -sn * hx + cs * hy;
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        // From (0, 0) to (10, 0) with radii of 2, lambda is 25 / 4 = 6.25, so both radii grow by
        // 2.5 to 5 and the arc becomes a half circle.
        if (lambda > 1) {  // radii too small to reach: scaled up until they do
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // Two ellipses pass through both ends; the sign picks the one whose centre fits the flags.
        // After scaling up, num is zero but for rounding, and the max keeps a tiny negative value
        // from turning the root into NaN.
        const double k = (large == sweep ? -1 : 1) * std::sqrt(std::max(0.0, num / den));
        const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
        const double cx = cs * cx1 - sn * cy1 + (from.x + to.x) / 2, cy = sn * cx1 + cs * cy1 + (from.y + to.y) / 2;
        const double theta = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
        double delta = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - theta;
        // atan2 gives a difference that may run either way round. A full turn is added or taken so
        // that the sign of delta agrees with the sweep flag.
        if (sweep && delta < 0) delta += 2 * kPi;
        if (!sweep && delta > 0) delta -= 2 * kPi;
        const int n = Segments(std::max(rx, ry), delta);
        for (int i = 1; i < n; ++i) {
            const double t = theta + delta * i / n;
            const double ex = rx * std::cos(t), ey = ry * std::sin(t);
            lineTo({cx + cs * ex - sn * ey, cy + sn * ex + cs * ey});
        }
        // The end is added as given and not computed, so the next command starts exactly there
        // without rounding drift.
        lineTo(to);
    }

    // Fill, then stroke, as SVG paints a shape.
    void Paint(const Style& s, const std::vector<Polyline>& outline) {
        // The shape's own alpha, its fill or stroke opacity and the collected group opacity
        // multiply: 255 * 0.5 * 0.5 gives 64 after rounding.
        auto colour = [&](const IColor& c, double opacity) {
            return IColor(static_cast<int>(std::lround(c.A * opacity * s.opacity)), c.R, c.G, c.B);
        };
        if (s.fill && colour(*s.fill, s.fillOpacity).A > 0) {
            SvgShape shape{colour(*s.fill, s.fillOpacity), {}};
            for (const Polyline& p : outline)
                if (p.pts.size() >= 3) shape.polygons.push_back(ToFloat(p.pts));
            if (!shape.polygons.empty()) mPicture.mShapes.push_back(std::move(shape));
        }
        if (s.stroke && colour(*s.stroke, s.strokeOpacity).A > 0 && s.strokeWidth > 0) {
            SvgShape shape{colour(*s.stroke, s.strokeOpacity), {}};
            for (const Polyline& p : outline) {
                if (s.dashes.empty()) {
                    Stroke(p, s, shape.polygons);
                } else if (!Dash(p, s, shape.polygons)) {
                    Fail();
                    return;
                }
            }
            if (!shape.polygons.empty()) mPicture.mShapes.push_back(std::move(shape));
        }
        // ToFloat and Stroke do not report a spent budget themselves; this check turns it into a
        // refused document.
        if (!Budget(0)) Fail();
    }

    std::vector<SvgPoint> ToFloat(const std::vector<Pt>& pts) {
        std::vector<SvgPoint> out;
        out.reserve(pts.size());
        for (const Pt& p : pts) out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
        Budget(pts.size());
        return out;
    }

    // Cuts the outline into its dashes and strokes each.
    bool Dash(const Polyline& line, const Style& s, std::vector<std::vector<SvgPoint>>& out) {
        std::vector<Pt> pts = line.pts;
        // Adds the closing side as a real segment, so the pattern runs along it too. The dashes
        // cut from it are open lines with caps.
        if (line.closed && !pts.empty()) pts.push_back(pts.front());
        double total = 0, period = 0;
        for (size_t i = 1; i < pts.size(); ++i) total += Length(Sub(pts[i], pts[i - 1]));
        for (double d : s.dashes) period += d;
        // Pattern repeats times entries per repeat: a length of 100 with the pattern 1 1 makes 100
        // / 2 * 2 = 100 pieces, gaps included.
        if (total / period * static_cast<double>(s.dashes.size()) > kMaxDashes) return false;

        // Even entries are dashes and odd ones gaps. This holds across the wrap to 0 because the
        // list has an even length.
        size_t index = 0;
        // Brings the offset into one period. For the pattern 10 5, offsets of 12 and -3 both
        // become 12: past the dash and 2 into the gap, so the line begins with the remaining 3
        // units of gap.
        double left = std::fmod(s.dashOffset, period);
        if (left < 0) left += period;
        while (left >= s.dashes[index]) {  // the offset's place in the pattern
            left -= s.dashes[index];
            index = (index + 1) % s.dashes.size();
        }
        left = s.dashes[index] - left;
        Polyline dash;
        if (index % 2 == 0) dash.pts.push_back(pts.front());
        for (size_t i = 1; i < pts.size(); ++i) {
            Pt a = pts[i - 1];
            const Pt b = pts[i];
            double segment = Length(Sub(b, a));
            // left is what remains of the current dash or gap. Each turn cuts the segment where
            // that runs out, either ending and stroking a dash or placing the first point of the
            // next one. A long segment may hold many cuts.
            while (segment >= left) {
                a = Add(a, Scale(Sub(b, a), left / segment));
                segment -= left;
                if (index % 2 == 0) {
                    dash.pts.push_back(a);
                    Stroke(dash, s, out);
                    dash.pts.clear();
                } else {
                    dash.pts.push_back(a);
                }
                index = (index + 1) % s.dashes.size();
                left = s.dashes[index];
            }
            left -= segment;
            // A dash that goes round a corner keeps the vertex, so Stroke makes a proper join
            // there.
            if (index % 2 == 0) dash.pts.push_back(b);
        }
        // The line ended within a dash, which gets its stroke at the length it reached.
        if (index % 2 == 0 && !dash.pts.empty()) Stroke(dash, s, out);
        return true;
    }

    // A stroked polyline as the union of convex pieces: a quad per segment, a wedge on the
    // outer side of each join, a cap at each open end. Turned the same way, their non-zero
    // fill is that union, and so is the fill of the sum of their boundaries, where the edges
    // the pieces share cancel: one outline down the left side and back up the right, through
    // the joins' outer points and, on the inner side, through the vertex itself. A closed
    // polyline gives two loops. Fewer, longer polygons: cheaper to fill than the pieces.
    void Stroke(const Polyline& line, const Style& s, std::vector<std::vector<SvgPoint>>& out) {
        std::vector<Pt> pts;
        // direction divides by a segment's length, so repeated points have to go before anything
        // else is computed.
        for (const Pt& p : line.pts)
            if (pts.empty() || Length(Sub(p, pts.back())) > 1e-9) pts.push_back(p);
        if (line.closed && pts.size() > 1 && Length(Sub(pts.front(), pts.back())) <= 1e-9) pts.pop_back();
        if (pts.empty() || mPoints > kMaxPoints) return;
        const double hw = s.strokeWidth / 2;
        // Every outline runs with the same sense as a segment's left-then-right quad.
        auto add = [&](std::vector<Pt> outline, bool orient) {
            if (orient) {
                double area = 0;
                for (size_t i = 0; i < outline.size(); ++i)
                    area += Cross(outline[i], outline[(i + 1) % outline.size()]);
                // The quad of a segment from (0, 0) to (1, 0) with hw 1, left side first, sums to
                // -4 here, so negative is the common sense. Mixed senses would cancel where pieces
                // overlap under a non-zero fill.
                if (area > 0) std::reverse(outline.begin(), outline.end());
            }
            out.push_back(ToFloat(outline));
        };
        if (pts.size() == 1) {  // a zero-length subpath shows only through its caps
            const Pt c = pts[0];
            std::vector<Pt> dot;
            // Without the start point a full turn gives each point once.
            if (s.cap == Cap::Round) EllipseArc(dot, c, hw, hw, 0, 2 * kPi, false);
            if (s.cap == Cap::Square)
                dot = {{c.x - hw, c.y - hw}, {c.x + hw, c.y - hw}, {c.x + hw, c.y + hw}, {c.x - hw, c.y + hw}};
            if (!dot.empty()) add(std::move(dot), true);
            return;
        }
        const size_t n = pts.size();
        // Segment i runs from point i to the next, wrapping round. An open line may use indices up
        // to n - 2 only, since n - 1 is the closing side.
        auto direction = [&](size_t i) {
            const Pt d = Sub(pts[(i + 1) % n], pts[i]);
            return Scale(d, 1 / Length(d));
        };
        auto normal = [&](size_t i) {
            const Pt d = direction(i);
            return Pt{-d.y * hw, d.x * hw};
        };
        std::vector<Pt> left, right;  // right: collected forwards, walked backwards
        // The join at vertex j between segments j-1 and j.
        auto join = [&](size_t j) {
            const Pt p = pts[j], d0 = direction((j + n - 1) % n), d1 = direction(j);
            const Pt n0 = normal((j + n - 1) % n), n1 = normal(j);
            const double cross = Cross(d0, d1), dot = d0.x * d1.x + d0.y * d1.y;
            // The left side is where normal points. A positive cross product turns the line
            // towards it, so the outside of the bend, where the gap opens, is then on the right.
            const bool leftOuter = cross <= 0;
            std::vector<Pt>& outer = leftOuter ? left : right;
            std::vector<Pt>& inner = leftOuter ? right : left;
            const double side = leftOuter ? 1 : -1;
            const Pt o0 = Scale(n0, side), o1 = Scale(n1, side);
            // Passing through the vertex keeps this side correct even when the segments are
            // shorter than the stroke is wide and the two offset lines never meet.
            inner.insert(inner.end(), {Sub(p, o0), p, Sub(p, o1)});
            outer.push_back(Add(p, o0));
            // A zero cross product also occurs when the line doubles back; dot is then negative
            // and the join is still made.
            if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
            if (s.join == Join::Round) {
                const double a0 = std::atan2(o0.y, o0.x);
                double sweep = std::atan2(o1.y, o1.x) - a0;
                // Puts the sweep within half a turn either way, so the arc takes the short way
                // round the outside.
                if (sweep > kPi) sweep -= 2 * kPi;
                if (sweep < -kPi) sweep += 2 * kPi;
                EllipseArc(outer, p, hw, hw, a0, sweep, false);
                return;
            }
            const double cosHalf = std::sqrt(std::max(0.0, (1 + dot) / 2));  // the miter ratio's inverse
            // The ratio is 1 / cos of half the turn. A right angle gives 1.41 and passes the
            // default limit of 4, which holds up to a turn of about 151 degrees. Beyond the limit
            // no tip is added and the join stays a bevel.
            if (s.join == Join::Miter && cosHalf > 0 && 1 / cosHalf <= s.miterLimit) {
                const Pt mid = Add(o0, o1);
                outer.push_back(Add(p, Scale(mid, hw / cosHalf / Length(mid))));
            }
            outer.push_back(Add(p, o1));
        };
        if (line.closed) {
            // Stops early once the points at hand exceed the budget. ToFloat then counts them, and
            // Paint refuses the document.
            for (size_t j = 0; j < n && mPoints + left.size() + right.size() <= kMaxPoints; ++j) join(j);
            // Running the right side backwards gives the two loops opposite senses, so a non-zero
            // fill covers the band between them and leaves the middle empty. They must therefore
            // not be oriented one by one.
            std::reverse(right.begin(), right.end());
            add(std::move(left), false);
            add(std::move(right), false);
            return;
        }
        // Round caps turn from the left offset to the right one through the outward direction.
        auto cap = [&](std::vector<Pt>& outline, Pt c, Pt outward) {
            // Facing outward at the far end, this is the left offset. At the start the direction
            // is reversed, so it becomes the right offset, which is where the outline has arrived
            // by then.
            const Pt nrm{-outward.y * hw, outward.x * hw};
            if (s.cap == Cap::Round) EllipseArc(outline, c, hw, hw, std::atan2(nrm.y, nrm.x), -kPi, false);
            if (s.cap == Cap::Square) {
                const Pt ext = Scale(outward, hw);
                outline.insert(outline.end(), {Add(Add(c, nrm), ext), Add(Sub(c, nrm), ext)});
            }
        };
        left.push_back(Add(pts[0], normal(0)));
        right.push_back(Sub(pts[0], normal(0)));
        for (size_t j = 1; j + 1 < n && mPoints + left.size() + right.size() <= kMaxPoints; ++j) join(j);
        left.push_back(Add(pts[n - 1], normal(n - 2)));
        right.push_back(Sub(pts[n - 1], normal(n - 2)));
        // The order traces one outline: up the left side, round the far end, back along the right
        // side and round the start. A butt cap adds nothing, as the straight edge between the
        // sides is already its shape.
        cap(left, pts[n - 1], direction(n - 2));
        left.insert(left.end(), right.rbegin(), right.rend());
        cap(left, pts[0], Scale(direction(0), -1));
        add(std::move(left), false);
    }
};

std::optional<SvgPicture> SvgPicture::Read(std::string_view document, float dpi) {
    if (document.empty()) return std::nullopt;
    // A resolution that is zero, negative or not finite would spoil every physical unit, so 72
    // stands in for it.
    const double d = std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
    return SvgReader(document, d).Read();
}

SvgPlacement PlaceSvg(const SvgPicture& picture, const IRECT& bounds) {
    const std::optional<SvgBox>& box = picture.ContentBox();
    if (!box) return {1, bounds.L, bounds.T};
    // The smaller ratio fits the whole box, and the spare room is halved on both sides. A box of
    // 100 by 50 in bounds of 200 by 200 gets scale 2 and sits 50 down. The box's scaled origin is
    // subtracted, so a view box that does not start at 0 lands in the same place.
    const double scale = std::min(bounds.W() / box->w, bounds.H() / box->h);
    return {scale, bounds.L + (bounds.W() - box->w * scale) / 2 - box->x * scale,
            bounds.T + (bounds.H() - box->h * scale) / 2 - box->y * scale};
}

// Cuts the polygon against one side of the rectangle after another, each pass working on the last
// one's result. A polygon wholly outside becomes empty and ends the loop. The answer is a single
// polygon, so separate visible parts stay linked by edges along the border.
std::vector<SvgPoint> ClipPolygon(const std::vector<SvgPoint>& polygon, const IRECT& clip) {
    std::vector<SvgPoint> in = polygon, out;
    // Each edge as: is the point inside, and where a segment crosses the edge.
    for (int edge = 0; edge < 4 && !in.empty(); ++edge) {
        const bool vertical = edge < 2;
        const float limit = edge == 0 ? clip.L : edge == 1 ? clip.R : edge == 2 ? clip.T : clip.B;
        const bool keepAbove = edge == 0 || edge == 2;
        auto inside = [&](const SvgPoint& p) {
            const float v = vertical ? p.x : p.y;
            return keepAbove ? v >= limit : v <= limit;
        };
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const SvgPoint a = in[i], b = in[(i + 1) % in.size()];
            if (inside(a)) out.push_back(a);
            // The ends lie on different sides, so va and vb differ and the division below is
            // defined. From x 0 to 10 with a left limit of 4, t is 0.4.
            if (inside(a) != inside(b)) {
                const float va = vertical ? a.x : a.y, vb = vertical ? b.x : b.y;
                const float t = (limit - va) / (vb - va);
                const SvgPoint cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                // The cut coordinate is set to the limit itself, because the interpolated value
                // could miss it by a rounding error and fall outside.
                out.push_back(vertical ? SvgPoint{limit, cut.y} : SvgPoint{cut.x, limit});
            }
        }
        in.swap(out);
    }
    return in;
}

}  // namespace iplug::igraphics
