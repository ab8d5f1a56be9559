#include "vault/PluginState.h"

#include "engines/EngineTypes.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessel::state
{
namespace
{
// The framework's text-to-number reader sums exponent digits in an int; text
// with a long exponent is read here as the overflow or underflow it means.
double textToDouble (const juce::String& text)
{
    // The scan below computes no value. It walks sign, digits, fraction and exponent to count the
    // exponent's digits, and trimming first puts the sign at the first character.
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    bool sawDigit = false;
    while (p.isDigit())
    {
        sawDigit = true;
        ++p;
    }
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            sawDigit = true;
    if (sawDigit && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        // Leading zeros add nothing to the exponent, so 1e0000002 counts as one digit and takes
        // the normal conversion.
        while (*p == '0')
            ++p;
        int exponentDigits = 0;
        for (; p.isDigit(); ++p)
            ++exponentDigits;
        // Six digits without leading zeros mean an exponent of at least 100000, far past the
        // double range of about 308. So 1e-100000 becomes 0.0 and -1e100000 becomes minus
        // infinity.
        if (exponentDigits > 5)
        {
            if (negativeExponent)
                return negative ? -0.0 : 0.0;
            const auto infinity = std::numeric_limits<double>::infinity();
            return negative ? -infinity : infinity;
        }
    }
    return trimmed.getDoubleValue();
}
} // namespace

// The table's own ids are tried before the aliases. An unknown id gives 0, the same result as
// "reverb_swell", so a caller cannot tell the two apart.
int routingToTailType (const juce::String& routing)
{
    for (size_t i = 0; i < tailTypeIds.size(); ++i)
        if (routing == tailTypeIds[i])
            return (int) i;

    struct Alias
    {
        const char* id;
        int tailType;
    };
    // These numbers are indexes into tailTypeIds and must follow any reordering there. An alias
    // does not survive a round trip: "reverb_to_delay" reads as 3, which tailTypeToRouting writes
    // as "reverb_delay_swell".
    static constexpr Alias aliases[] = {
        { "delay_to_reverb", 2 }, { "reverb_to_delay", 3 }, { "parallel", 4 }, { "feedback_verb_to_delay", 3 }
    };
    for (const auto& alias : aliases)
        if (routing == alias.id)
            return alias.tailType;
    return 0;
}

const char* tailTypeToRouting (int tailType)
{
    // Clamping keeps the index inside the table: -1 gives "reverb_swell" and 9 gives "post_color".
    return tailTypeIds[(size_t) juce::jlimit (0, (int) tailTypeIds.size() - 1, tailType)];
}

int delayFlavorToType (const juce::String& flavor)
{
    // Type numbers start at 1 and include count itself, hence the <= in the loop.
    for (int type = 1; type <= DelayType::count; ++type)
        if (flavor == juce::String (getDelayTypeId (type)))
            return type;
    return DelayType::off;
}

int reverbFlavorToType (const juce::String& flavor)
{
    for (int type = 1; type <= ReverbType::count; ++type)
        if (flavor == juce::String (getReverbTypeId (type)))
            return type;
    // A second id accepted for the spring type, tried after the table has found no match.
    if (flavor == "626_spring")
        return ReverbType::springVerb;
    return ReverbType::off;
}

// Text goes through textToDouble, not the var's own conversion, so that long exponents are
// handled. The result may be infinite or NaN, which each caller has to deal with.
double toDouble (const juce::var& value)
{
    if (value.isString())
        return textToDouble (value.toString());
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);
    return 0.0; // void, arrays, objects and anything else
}

// The limits are tested before the cast because converting a double outside the int range is
// undefined in C++. For example, 3e9 gives 2147483647 and -0.9 gives 0.
int truncToInt (double value) noexcept
{
    if (std::isnan (value))
        return 0;
    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) value;
}

namespace
{
// The pointer leads into the object's own property set, so it holds only while that object lives
// unchanged. A key stored as null is still found, and the numeric readers then take 0 from it, not
// the default.
const juce::var* findProperty (const juce::var& object, const juce::Identifier& key)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperties().getVarPointer (key);
    return nullptr;
}
} // namespace

double getNumberProperty (const juce::var& object, const juce::Identifier& key, double defaultValue)
{
    if (const auto* value = findProperty (object, key))
    {
        const double number = toDouble (*value);
        if (std::isfinite (number))
            return number;
    }
    return defaultValue;
}

int getClampedIntProperty (const juce::var& object, const juce::Identifier& key, int maximum, int defaultValue)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr)
        return defaultValue;
    const double number = toDouble (*value);
    if (! std::isfinite (number))
        return defaultValue;
    // Truncation comes first, then the clamp: with a maximum of 5, 3.9 gives 3, -2 gives 0, and
    // 1e12 saturates at the int limit before becoming 5.
    return juce::jlimit (0, maximum, truncToInt (number));
}

float getClampedFloatProperty (const juce::var& object, const juce::Identifier& key,
                               float minimum, float maximum, float defaultValue)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr)
        return defaultValue;
    const double number = toDouble (*value);
    // Out-of-float-range doubles become infinities here, and so the default.
    const float narrowed = std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max()
                               ? (float) number
                               : std::numeric_limits<float>::infinity();
    if (! std::isfinite (narrowed))
        return defaultValue;
    return juce::jlimit (minimum, maximum, narrowed);
}

// Unlike the clamped readers, this passes NaN and infinities on, so the caller must check the
// result. The range is tested before narrowing: 1e39 becomes plus infinity without an out-of-range
// cast.
float getMacroValue (const juce::var& object, const juce::Identifier& key, float defaultValue)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr)
        return defaultValue;
    const double number = toDouble (*value);
    if (std::isnan (number))
        return std::numeric_limits<float>::quiet_NaN();
    if (std::abs (number) > (double) std::numeric_limits<float>::max())
        return number > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float) number;
}

bool getBoolProperty (const juce::var& object, const juce::Identifier& key, bool defaultValue)
{
    if (const auto* value = findProperty (object, key))
        return static_cast<bool> (*value);
    return defaultValue;
}

int secondsToSamples (double seconds, double sampleRate) noexcept
{
    double samples = seconds * sampleRate;
    if (! (samples > 0.0)) // NaN included
        samples = 0.0;
    // The cap comes before the cast and fits an int, so even infinite input gives 1000000000. Half
    // a second at 44100 gives 22050.
    samples = std::min (samples, 1.0e9);
    return (int) std::round (samples);
}

// One pass without recursion, so the check itself cannot run out of stack on deep input. Both
// bracket kinds share one counter and are not matched against each other; mismatches are left to
// the parser. 32 open brackets pass and the 33rd is refused.
bool isParseableSize (const char* utf8, size_t numBytes) noexcept
{
    if (utf8 == nullptr || numBytes > maxDocumentBytes)
        return false;

    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < numBytes; ++i)
    {
        const char c = utf8[i];
        if (c == 0)
            break; // the text ends here for the parser too
        // Brackets inside a string are plain text and must not count: {"a":"[[["} has depth 1.
        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped character cannot close the string
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c)
        {
            case '"':
            case '\'': // the framework's parser accepts both quote characters
                quote = c;
                break;
            case '[':
            case '{':
                if (++depth > maxNestingDepth)
                    return false;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

namespace
{
// Eighteen nines stay below the int64 limit of about 9.2e18, while nineteen digits can pass it.
// Five exponent digits reach at most 99999.
constexpr int maxIntegerDigits = 18;  // the framework's parser sums these in an int64
constexpr int maxExponentDigits = 5;  // and exponents in an int

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Gives 0 when i is at or past the end, so callers may pass the position after a final dot.
size_t digitRun (const char* text, size_t i, size_t numBytes) noexcept
{
    size_t end = i;
    while (end < numBytes && isDigit (text[end]))
        ++end;
    return end - i;
}

// Scans one number literal from i; false when the framework's parser would
// overflow on it. next is set past the literal.
bool isSafeNumberLiteral (const char* text, size_t i, size_t numBytes, size_t& next) noexcept
{
    if (text[i] == '-' || text[i] == '+')
    {
        ++i;
        // Without a digit next, the parser reads the following character as
        // one and sums the digits after it.
        if (i >= numBytes || ! isDigit (text[i]))
            return false;
    }
    // For -12.5e+03 the sign moves i to 1, the two integer digits to 3, the fraction to 5 and the
    // exponent to 9, which becomes next. Leading zeros count as integer digits, and the fraction's
    // length is not limited.
    const auto integerDigits = digitRun (text, i, numBytes);
    i += integerDigits;
    bool safe = integerDigits <= (size_t) maxIntegerDigits;
    if (i < numBytes && text[i] == '.')
        i += 1 + digitRun (text, i + 1, numBytes);
    if (i < numBytes && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < numBytes && (text[i] == '+' || text[i] == '-'))
            ++i;
        const auto exponentDigits = digitRun (text, i, numBytes);
        i += exponentDigits;
        safe = safe && exponentDigits <= (size_t) maxExponentDigits;
    }
    next = i;
    return safe;
}

// True when a number literal outside strings would overflow the framework's
// parser (integer digits, a sign without a digit, exponent digits).
bool hasUnsafeNumberLiteral (const char* utf8, size_t numBytes) noexcept
{
    char quote = 0;
    for (size_t i = 0; i < numBytes && utf8[i] != 0;)
    {
        const char c = utf8[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            ++i;
            continue;
        }
        // A digit or minus starts a literal wherever it stands outside quotes. Nineteen digits in
        // a row are refused here, while the same digits inside a string were skipped above.
        if (isDigit (c) || c == '-')
        {
            size_t next = i;
            if (! isSafeNumberLiteral (utf8, i, numBytes, next))
                return true;
            // Moving on by at least one character guarantees that the loop ends.
            i = juce::jmax (next, i + 1);
            continue;
        }
        ++i;
    }
    return false;
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape starting at i, or -1.
int escapedUnit (const char* text, size_t i, size_t numBytes) noexcept
{
    // The length test comes first, so an escape cut off by the end of the text gives -1 without
    // reading past it.
    if (i + 6 > numBytes || text[i] != '\\' || text[i + 1] != 'u')
        return -1;
    int unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k)
    {
        const int digit = hexValue (text[k]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The framework's writer escapes characters outside the Basic Multilingual
// Plane as UTF-16 surrogate pairs, which its parser reads as two broken
// characters. Pairs inside strings are turned back into raw UTF-8 here.
std::string joinSurrogatePairs (const char* text, size_t numBytes)
{
    std::string out;
    // The input size is enough: a joined pair shrinks from 12 bytes to 4, and everything else is
    // copied unchanged.
    out.reserve (numBytes);
    char quote = 0;
    for (size_t i = 0; i < numBytes && text[i] != 0; ++i)
    {
        const char c = text[i];
        if (quote == 0)
        {
            if (c == '"' || c == '\'')
                quote = c;
            out += c;
            continue;
        }
        if (c == quote)
        {
            quote = 0;
            out += c;
            continue;
        }
        if (c != '\\')
        {
            out += c;
            continue;
        }
        // The second escape is read only after a high surrogate. A lone half leaves low at -1 or
        // out of range and is copied as it stands.
        const int high = escapedUnit (text, i, numBytes);
        const int low = high >= 0xd800 && high <= 0xdbff ? escapedUnit (text, i + 6, numBytes) : -1;
        if (low >= 0xdc00 && low <= 0xdfff)
        {
            const auto codePoint = (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
            char utf8[8] = {};
            const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (codePoint);
            juce::CharPointer_UTF8 writer (utf8);
            writer.write (codePoint);
            out.append (utf8, bytes);
            // The two escapes take 12 bytes; the loop's own step adds the last one.
            i += 11;
            continue;
        }
        // Any other escape is copied whole, so an escaped quote stays escaped.
        out += c;
        // Taking the second character here also keeps an escaped backslash followed by "ud83d"
        // from being read as the start of a unicode escape.
        if (i + 1 < numBytes && text[i + 1] != 0)
            out += text[++i];
    }
    return out;
}
// Reads the text one character at a time through the framework's decoder and builds a new string
// from the results, whose bytes then match the characters that were read.
juce::String decodedAsTheParserReadsIt (const juce::String& text)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve ((size_t) text.getNumBytesAsUTF8() + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        characters.push_back (p.getAndAdvance());
    // The UTF-32 pointer carries no length, so the string constructor needs this zero to find the
    // end.
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.data())));
}
} // namespace

juce::var parseDocument (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return {};
    const auto* text = static_cast<const char*> (utf8);
    // Checking the raw bytes first refuses oversized text before any copy is made, and keeps the
    // size within the int that fromUTF8 takes below.
    if (! isParseableSize (text, numBytes) || hasUnsafeNumberLiteral (text, numBytes))
        return {};

    const auto joined = joinSurrogatePairs (text, numBytes);
    // The parser reads characters, not bytes, and malformed UTF-8 decodes to
    // other characters than its bytes show (a lone continuation byte 0xb6 is
    // read as '6'). Decoding and encoding again gives the guard what the
    // parser will read.
    const auto decoded = decodedAsTheParserReadsIt (juce::String::fromUTF8 (joined.data(), (int) joined.size()));
    const auto* decodedUtf8 = decoded.toRawUTF8();
    const auto decodedBytes = decoded.getNumBytesAsUTF8();
    // The first check can miss what decoding brings out: nineteen lone 0xb6 bytes hold no digit as
    // bytes, but decode to nineteen digits and are refused here.
    if (! isParseableSize (decodedUtf8, decodedBytes) || hasUnsafeNumberLiteral (decodedUtf8, decodedBytes))
        return {};
    juce::var result;
    if (juce::JSON::parse (decoded, result).failed())
        return {};
    // A top-level array is turned away too, so a caller needs to test only for a void var.
    return tessel::state::holdsObject (result) ? result : juce::var();
}

juce::var parseDocument (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return parseDocument (utf8, text.getNumBytesAsUTF8());
}

// Existing CR LF pairs are reduced to LF first; otherwise the second replacement would turn them
// into CR CR LF. Line breaks inside values are written as escapes, so they are not touched.
juce::String toDocumentText (const juce::var& document)
{
    // Line ends are CR LF whatever the framework's default new-line is.
    return juce::JSON::toString (document, false).replace ("\r\n", "\n").replace ("\n", "\r\n");
}

juce::String displayNameFromPath (const juce::String& fullPath)
{
    // Either separator counts on any platform. With neither present both searches give -1, and the
    // substring starts at 0.
    const int separator = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    const auto fileName = fullPath.substring (separator + 1);
    const int dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

namespace
{
// Keys both objects hold are compared; keys listed in skip are not.
bool valuesDiffer (const juce::var& a, const juce::var& b, int depth, const juce::StringArray& skip = {})
{
    // Ends the recursion; anything nested deeper counts as equal.
    if (depth > maxNestingDepth)
        return false;
    if (holdsObject (a) || holdsObject (b))
    {
        if (! holdsObject (a) || ! holdsObject (b))
            return true;
        const auto& others = b.getDynamicObject()->getProperties();
        // A key missing on either side is no difference: {"a":1,"b":2} matches {"a":1}. The skip
        // list covers this level only, since the recursive call does not pass it on.
        for (const auto& property : a.getDynamicObject()->getProperties())
            if (const auto* other = others.getVarPointer (property.name))
                if (! skip.contains (property.name.toString()) && valuesDiffer (property.value, *other, depth + 1))
                    return true;
        return false;
    }
    // Arrays are compared by position, so [1,2] and [2,1] differ, as do arrays of different
    // length.
    if (const auto* left = a.getArray())
    {
        const auto* right = b.getArray();
        if (right == nullptr || left->size() != right->size())
            return true;
        for (int i = 0; i < left->size(); ++i)
            if (valuesDiffer (left->getReference (i), right->getReference (i), depth + 1))
                return true;
        return false;
    }
    // One text value is enough to compare both as text, without any tolerance.
    if (a.isString() || b.isString())
        return a.toString() != b.toString();
    // Numbers and booleans: a parameter makes a round trip through the host's
    // normalised value, so float rounding is no difference.
    const double x = toDouble (a), y = toDouble (b);
    // The tolerance test below fails for these: infinity against 5 would compare infinity with
    // infinity and count as equal. Equal infinities match, and so do two NaNs.
    if (! std::isfinite (x) || ! std::isfinite (y))
        return ! (x == y || (std::isnan (x) && std::isnan (y)));
    // The tolerance is 0.0001 up to magnitude 1 and grows with the value above that. 0.5 and
    // 0.5002 differ, while 1000 and 1000.05 match because 0.1 is allowed there.
    return std::abs (x - y) > 1.0e-4 * juce::jmax (1.0, std::abs (x), std::abs (y));
}
} // namespace

bool settingsDiffer (const juce::var& settings, const juce::var& preset)
{
    // Without two objects there is nothing to compare, which is reported as no difference.
    if (! holdsObject (settings) || ! holdsObject (preset))
        return false;
    static const juce::StringArray notSettings { "vault", "preset", "schema", "plugin", "stateVersion", "name",
                                                 "category" };
    static const juce::StringArray renderedFades { "fadeInSec", "fadeOutSec" };
    const auto& presetProperties = preset.getDynamicObject()->getProperties();
    for (const auto& property : settings.getDynamicObject()->getProperties())
    {
        const auto key = property.name.toString();
        const auto* other = presetProperties.getVarPointer (property.name);
        // These names are left out at the top level only; a nested key called "name" is still
        // compared.
        if (other == nullptr || notSettings.contains (key))
            continue;
        // The values already sit one level inside the document, so the depth starts at 1. The fade
        // lengths are skipped only as direct keys of "edit".
        if (valuesDiffer (property.value, *other, 1, key == "edit" ? renderedFades : juce::StringArray()))
            return true;
    }
    return false;
}

// A key the object already holds gets the new value and keeps its place in the order.
void setProperty (juce::DynamicObject& object, const char* key, const juce::var& value)
{
    object.setProperty (juce::Identifier (key), value);
}
} // namespace tessel::state
