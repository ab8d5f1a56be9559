#include "vault/PluginState.h"

#include "engines/EngineTypes.h"

#include <cmath>
#include <limits>

namespace tessel::state
{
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
    return tailTypeIds[(size_t) juce::jlimit (0, (int) tailTypeIds.size() - 1, tailType)];
}

int delayFlavorToType (const juce::String& flavor)
{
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
    if (flavor == "626_spring")
        return ReverbType::springVerb;
    return ReverbType::off;
}

double toDouble (const juce::var& value)
{
    if (value.isString())
        return value.toString().trim().getDoubleValue();
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);
    return 0.0; // void, arrays, objects and anything else
}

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
    samples = std::min (samples, 1.0e9);
    return (int) std::round (samples);
}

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
// The framework's parser accumulates integer literals in an int64 without an
// overflow check; such literals are refused up front.
bool hasOverlongIntegerLiteral (const char* utf8, size_t numBytes) noexcept
{
    char quote = 0;
    int digitRun = 0;
    bool inNumber = false;
    for (size_t i = 0; i < numBytes && utf8[i] != 0; ++i)
    {
        const char c = utf8[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            inNumber = false;
            digitRun = 0;
            continue;
        }
        if (c >= '0' && c <= '9')
        {
            if (! inNumber)
            {
                inNumber = true;
                digitRun = 0;
            }
            if (++digitRun > 18)
                return true;
            continue;
        }
        if (c == '.' || c == 'e' || c == 'E')
        {
            // A fraction or exponent: the rest of the literal is read as a double.
            while (i + 1 < numBytes && utf8[i + 1] != 0
                   && ((utf8[i + 1] >= '0' && utf8[i + 1] <= '9') || utf8[i + 1] == '+' || utf8[i + 1] == '-'
                       || utf8[i + 1] == '.' || utf8[i + 1] == 'e' || utf8[i + 1] == 'E'))
                ++i;
        }
        inNumber = false;
        digitRun = 0;
    }
    return false;
}
} // namespace

juce::var parseDocument (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return {};
    const auto* text = static_cast<const char*> (utf8);
    if (! isParseableSize (text, numBytes) || hasOverlongIntegerLiteral (text, numBytes))
        return {};

    juce::var result;
    if (juce::JSON::parse (juce::String::fromUTF8 (text, (int) numBytes), result).failed())
        return {};
    return tessel::state::holdsObject (result) ? result : juce::var();
}

juce::var parseDocument (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return parseDocument (utf8, text.getNumBytesAsUTF8());
}

juce::String toDocumentText (const juce::var& document)
{
    // Line ends are CR LF whatever the framework's default new-line is.
    return juce::JSON::toString (document, false).replace ("\r\n", "\n").replace ("\n", "\r\n");
}

juce::String displayNameFromPath (const juce::String& fullPath)
{
    const int separator = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    const auto fileName = fullPath.substring (separator + 1);
    const int dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

void setProperty (juce::DynamicObject& object, const char* key, const juce::var& value)
{
    object.setProperty (juce::Identifier (key), value);
}
} // namespace tessel::state
