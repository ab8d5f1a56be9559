/*
 * Makes one structure-aware change to an audio file held in memory, so that a fuzzer gets past the
 * outer headers of the container. Each call to mutate parses the bytes afresh into a Layout, the
 * offsets of numbers and chunks, then picks one of them with the caller's random generator and
 * edits the bytes in place. The layout describes the bytes before the edit, so it must not be used
 * after one. Sizes stored in enclosing or neighbouring headers are not adjusted when a chunk is
 * repeated, dropped or moved. A false result leaves the file as it was.
 */
#include "ContainerMutator.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A number in the file the mutator may change.
struct Field
{
    // Counted from the start of the file, not from the chunk that holds the number.
    size_t offset;
    int width; // bytes: 1, 2, 4 or 8
    bool bigEndian;
};

// A chunk or box: where it starts, its header and its whole extent.
struct Block
{
    // The end is exclusive and is clamped to the file, so a block whose stored length is too large
    // still covers only real bytes. The name sits at the start, except in MPEG-4, where the 4-byte
    // size comes first and the name is at start + 4.
    size_t start, headerBytes, end;
    size_t nameOffset;
};

// What one reader found. The names stay empty only for the MP3 reader, and mutate relies on that
// to tell MP3 from the containers. The pointers refer to the static tables below, so copying a
// Layout is cheap and they never dangle.
struct Layout
{
    std::vector<Field> fields;
    std::vector<Block> blocks;
    std::vector<const char*> names; // names that fit this container
};

// Every entry in these tables must be exactly four characters, padded with spaces, because names
// are compared and copied as four raw bytes.
const char* const riffNames[] = { "fmt ", "data", "ds64", "cue ", "smpl", "LIST", "bext", "iXML", "axml", "inst", "acid", "fact", "PEAK", "junk" };
const char* const aiffNames[] = { "COMM", "SSND", "MARK", "COMT", "INST", "FVER", "cate", "basc", "APPL", "ID3 ", "NAME" };
const char* const mp4Names[] = { "ftyp", "moov", "mvhd", "trak", "tkhd", "mdia", "mdhd", "hdlr", "minf", "smhd", "stbl",
                                 "stsd", "stts", "stsc", "stsz", "stz2", "stco", "co64", "stss", "ctts", "elst", "edts",
                                 "mdat", "free", "udta", "meta", "ilst", "mvex", "trex", "moof", "traf", "tfhd", "trun",
                                 "sbgp", "sgpd", "mfra", "tfra", "sidx", "esds", "mp4a", "alac", "wave", "chan" };
const char* const cafNames[] = { "desc", "data", "pakt", "kuki", "chan", "info", "free", "strg", "mark", "regn", "uuid" };

// MPEG-4 boxes that hold other boxes.
bool isMp4Container (const char* name)
{
    // Boxes such as stsd and meta carry extra bytes before their children, so they are not listed
    // here and are treated as leaves.
    for (const char* container : { "moov", "trak", "mdia", "minf", "stbl", "edts", "mvex", "moof", "traf", "mfra", "udta", "dinf" })
        if (std::memcmp (name, container, 4) == 0)
            return true;
    return false;
}

// Does no bounds check: the caller must know that the whole field lies in the file. The bytes 00
// 00 01 02 read as 258 when big-endian and as 0x02010000 when little-endian.
uint64_t readNumber (const std::vector<uint8_t>& file, const Field& field)
{
    uint64_t value = 0;
    for (int i = 0; i < field.width; ++i)
    {
        const auto byte = (uint64_t) file[field.offset + (size_t) i];
        value |= byte << (8 * (field.bigEndian ? field.width - 1 - i : i));
    }
    return value;
}

// The mirror of readNumber. Bits above the field's width are dropped, and the file never changes
// length.
void writeNumber (std::vector<uint8_t>& file, const Field& field, uint64_t value)
{
    for (int i = 0; i < field.width; ++i)
        file[field.offset + (size_t) i] = (uint8_t) (value >> (8 * (field.bigEndian ? field.width - 1 - i : i)));
}

// A range that ends exactly at the end of the file fits.
bool fits (const std::vector<uint8_t>& file, size_t offset, size_t bytes) { return offset + bytes <= file.size(); }

uint32_t bigEndian32 (const std::vector<uint8_t>& file, size_t offset)
{
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 as a plain
    // int would run into the sign bit.
    return (uint32_t) file[offset] << 24 | (uint32_t) file[offset + 1] << 16 | (uint32_t) file[offset + 2] << 8 | file[offset + 3];
}

void addField (Layout& layout, const std::vector<uint8_t>& file, size_t offset, int width, bool bigEndian)
{
    // Fields that run past the file are silently left out, so every recorded field can be read and
    // written without another check.
    if (fits (file, offset, (size_t) width))
        layout.fields.push_back ({ offset, width, bigEndian });
}

//==============================================================================
void readRiffOrAiff (const std::vector<uint8_t>& file, bool aiff, Layout& layout)
{
    addField (layout, file, 4, 4, aiff);
    // Chunks start after the 12 bytes of magic, overall size and form type. The cap of 256 blocks
    // bounds the work on files full of tiny chunks.
    for (size_t position = 12; fits (file, position, 8) && layout.blocks.size() < 256;)
    {
        const auto length = (size_t) readNumber (file, { position + 4, 4, aiff });
        // Chunks are padded to an even length: a length of 5 ends at position + 14, one byte past
        // its data. The comparison is made against the bytes left, with 9 for the header and a
        // possible pad byte, so an oversized length or a missing pad byte ends the chunk at the
        // end of the file.
        const size_t end = length + 9 > file.size() - position ? file.size() : position + 8 + length + (length & 1);
        layout.blocks.push_back ({ position, 8, end, position });
        addField (layout, file, position + 4, 4, aiff);
        // These four bytes have no terminating zero, hence memcmp rather than a string comparison.
        const char* name = reinterpret_cast<const char*> (&file[position]);
        const size_t payload = position + 8;
        if (! aiff && std::memcmp (name, "fmt ", 4) == 0)
        {
            // Format tag, channels, rate, block alignment, bits; then the extensible part.
            static const std::pair<size_t, int> formatFields[] = { { 0, 2 }, { 2, 2 }, { 4, 4 }, { 12, 2 }, { 14, 2 }, { 18, 2 }, { 20, 4 }, { 24, 4 } };
            // Offsets are checked against the file, not the chunk. With a 16-byte fmt chunk,
            // offset 20 is the length of the chunk that follows.
            for (const auto& [offset, width] : formatFields)
                addField (layout, file, payload + offset, width, false);
        }
        else if (! aiff && (std::memcmp (name, "ds64", 4) == 0))
            for (size_t offset : { 0u, 8u, 16u })
                addField (layout, file, payload + offset, 8, false);
        else if (! aiff && (std::memcmp (name, "cue ", 4) == 0))
            addField (layout, file, payload, 4, false);
        else if (! aiff && (std::memcmp (name, "smpl", 4) == 0))
            addField (layout, file, payload + 28, 4, false);
        else if (aiff && std::memcmp (name, "COMM", 4) == 0)
        {
            // Channels, frames, bits, the rate's exponent and mantissa.
            static const std::pair<size_t, int> commonFields[] = { { 0, 2 }, { 2, 4 }, { 6, 2 }, { 8, 2 }, { 10, 4 } };
            // The rate is a 10-byte extended float: two bytes of sign and exponent, then the
            // mantissa, of which only the upper four bytes are recorded.
            for (const auto& [offset, width] : commonFields)
                addField (layout, file, payload + offset, width, true);
        }
        else if (aiff && (std::memcmp (name, "SSND", 4) == 0))
            addField (layout, file, payload, 4, true);
        else if (aiff && (std::memcmp (name, "MARK", 4) == 0 || std::memcmp (name, "COMT", 4) == 0))
            addField (layout, file, payload, 2, true);
        if (end <= position)
            break;
        position = end;
    }
    if (aiff)
        layout.names.assign (std::begin (aiffNames), std::end (aiffNames));
    else
        layout.names.assign (std::begin (riffNames), std::end (riffNames));
}

void readMp4 (const std::vector<uint8_t>& file, size_t start, size_t end, int depth, Layout& layout)
{
    // The depth limit bounds the recursion on boxes nested by a crafted file. The block limit
    // counts the whole layout, so it is shared by all levels.
    for (size_t position = start; position + 8 <= end && depth < 8 && layout.blocks.size() < 512;)
    {
        size_t size = bigEndian32 (file, position);
        size_t header = 8;
        if (size == 1 && position + 16 <= end)
        {
            // A 32-bit size of 1 means the real size follows the name as 64 bits, which makes the
            // header 16 bytes long. A size of 0 means the box runs to the end of its parent.
            size = (size_t) readNumber (file, { position + 8, 8, true });
            header = 16;
        }
        else if (size == 0)
            size = end - position;
        // A box smaller than its own header would put the next position inside this one, so the
        // walk of this level stops here.
        if (size < header)
            break;
        // Clamped to the parent's end, so children never reach past the box that holds them.
        // Comparing with the remaining bytes avoids overflow for huge 64-bit sizes.
        const size_t boxEnd = size > end - position ? end : position + size;
        layout.blocks.push_back ({ position, header, boxEnd, position + 4 });
        addField (layout, file, position, 4, true);
        const char* name = reinterpret_cast<const char*> (&file[position + 4]);
        const size_t payload = position + header;
        if (isMp4Container (name))
            readMp4 (file, payload, boxEnd, depth + 1, layout);
        else
        {
            // Counts and sizes of the sample tables (after version and flags).
            for (const char* table : { "stts", "stsc", "stco", "co64", "stss", "ctts", "elst", "sbgp", "stsd", "tfra" })
                if (std::memcmp (name, table, 4) == 0)
                    addField (layout, file, payload + 4, 4, true);
            if (std::memcmp (name, "stsz", 4) == 0 || std::memcmp (name, "trun", 4) == 0)
            {
                // For stsz these are the common sample size and the sample count; for trun, the
                // sample count and the word after it.
                addField (layout, file, payload + 4, 4, true);
                addField (layout, file, payload + 8, 4, true);
            }
            if (std::memcmp (name, "stsc", 4) == 0)
                addField (layout, file, payload + 12, 4, true); // the first run's samples per chunk
            if (std::memcmp (name, "mdhd", 4) == 0 || std::memcmp (name, "mvhd", 4) == 0)
                addField (layout, file, payload + 12, 4, true); // time scale
        }
        if (boxEnd <= position)
            break;
        position = boxEnd;
    }
    // Runs at every recursion level, but assign replaces the list, so names are not repeated.
    layout.names.assign (std::begin (mp4Names), std::end (mp4Names));
}

void readCaf (const std::vector<uint8_t>& file, Layout& layout)
{
    // Skips the 8-byte file header. Each chunk header is 12 bytes: a 4-byte name and a 64-bit
    // size.
    for (size_t position = 8; fits (file, position, 12) && layout.blocks.size() < 256;)
    {
        const auto size = readNumber (file, { position + 4, 8, true });
        // The loop condition guarantees the 12 header bytes, so the subtraction cannot wrap. A
        // size of all ones, which CAF uses for a data chunk of unknown length, ends at the end of
        // the file.
        const size_t end = size > file.size() - position - 12 ? file.size() : position + 12 + (size_t) size;
        layout.blocks.push_back ({ position, 12, end, position });
        addField (layout, file, position + 4, 8, true);
        const char* name = reinterpret_cast<const char*> (&file[position]);
        if (std::memcmp (name, "desc", 4) == 0)
            for (size_t offset : { 12u, 16u, 20u, 24u, 28u })
                addField (layout, file, position + 12 + offset, 4, true);
        else if (std::memcmp (name, "pakt", 4) == 0)
            for (size_t offset : { 0u, 8u })
                addField (layout, file, position + 12 + offset, 8, true);
        if (end <= position)
            break;
        position = end;
    }
    layout.names.assign (std::begin (cafNames), std::end (cafNames));
}

// MP3: the ID3 tag size and each frame header's fields.
void readMp3 (const std::vector<uint8_t>& file, Layout& layout)
{
    // Only the 10-byte tag header is skipped, so the tag's contents are scanned for frame headers
    // too.
    size_t position = 0;
    if (fits (file, 0, 10) && std::memcmp (file.data(), "ID3", 3) == 0)
    {
        addField (layout, file, 6, 4, true);
        position = 10;
    }
    // Steps one byte at a time and looks for the 11 set sync bits, so a match may be chance data
    // rather than a real frame. Needing four bytes here keeps the fourth header byte within the
    // file.
    for (; position + 4 <= file.size() && layout.fields.size() < 64; ++position)
        if (file[position] == 0xff && (file[position + 1] & 0xe0) == 0xe0)
            addField (layout, file, position + 1, 2, true); // version, layer, bit rate, sample rate, padding
}

// Accepts any known box name at byte 4, not just ftyp, so a file whose first box was dropped or
// renamed to another listed name is still read as MPEG-4.
bool looksLikeMp4 (const std::vector<uint8_t>& file)
{
    if (! fits (file, 0, 8))
        return false;
    for (const char* name : mp4Names)
        if (std::memcmp (&file[4], name, 4) == 0)
            return true;
    return false;
}

// Picks the reader by the leading bytes. MP3 has no dependable signature, so it is the fallback
// for anything unrecognised and may yield an empty layout.
Layout readLayout (const std::vector<uint8_t>& file)
{
    Layout layout;
    if (fits (file, 0, 12) && (std::memcmp (file.data(), "RIFF", 4) == 0 || std::memcmp (file.data(), "RF64", 4) == 0))
        readRiffOrAiff (file, false, layout);
    else if (fits (file, 0, 12) && std::memcmp (file.data(), "FORM", 4) == 0)
        readRiffOrAiff (file, true, layout);
    else if (fits (file, 0, 8) && std::memcmp (file.data(), "caff", 4) == 0)
        readCaf (file, layout);
    else if (looksLikeMp4 (file))
        readMp4 (file, 0, file.size(), 0, layout);
    else
        readMp3 (file, layout);
    return layout;
}

// An edge value for a number: the ones crafted files use.
uint64_t edgeValue (uint64_t current, int width, size_t fileSize, std::minstd_rand& random)
{
    // Shifting a 64-bit value by 64 is undefined, so width 8 is handled apart. For width 2 this is
    // 65535, and the choices derived from it are 32767 and 32768, the two sides of the signed
    // limit.
    const uint64_t all = width >= 8 ? ~(uint64_t) 0 : (((uint64_t) 1 << (8 * width)) - 1);
    const uint64_t choices[] = { 0, 1, 2, 7, 8, 9, 0xff, current + 1, current - 1, current * 2, current / 2,
                                 all, all >> 1, (all >> 1) + 1, fileSize, fileSize + 1, fileSize - 8,
                                 89000000, 65535, 65536, 2000000, (uint64_t) random() };
    // The mask wraps a choice into the field: 65535 + 1 becomes 0 in two bytes, and 0 - 1 becomes
    // 65535. The result can equal the current value.
    return choices[random() % (sizeof (choices) / sizeof (choices[0]))] & all;
}

void mutateMp3Header (std::vector<uint8_t>& file, const Field& field, std::minstd_rand& random)
{
    // The second to fourth header bytes: version and layer, then bit rate,
    // sample rate and padding, then channel mode.
    const auto offset = field.offset;
    // The masks keep the sync bits, so the frame is still found after the change. In case 0, 0xe1
    // keeps the three sync bits and the protection bit: 0xfb with a draw of 0 becomes 0xe1, and
    // with 13 it stays 0xfb.
    switch (random() % 4)
    {
        case 0: file[offset] = (uint8_t) ((file[offset] & 0xe1) | ((random() % 16) << 1)); break;
        case 1: file[offset + 1] = (uint8_t) ((file[offset + 1] & 0x0f) | ((random() % 16) << 4)); break;
        case 2: file[offset + 1] = (uint8_t) ((file[offset + 1] & 0xf1) | ((random() % 8) << 1)); break;
        default:
            if (fits (file, offset + 2, 1))
                file[offset + 2] = (uint8_t) random();
            break;
    }
}
} // namespace

bool ContainerMutator::mutate (std::vector<uint8_t>& file, size_t maxSize, std::minstd_rand& random)
{
    const auto layout = readLayout (file);
    if (layout.fields.empty() && layout.blocks.empty())
        return false;

    const bool isMp3 = layout.names.empty();
    // Without blocks only a number can be changed. Otherwise action 0 changes a number and 1 to 5
    // work on a block, each as likely as the others.
    const auto action = random() % (layout.blocks.empty() ? 1 : 6);
    if (action == 0 && ! layout.fields.empty())
    {
        const auto& field = layout.fields[random() % layout.fields.size()];
        // The two-byte MP3 fields pack several values into bits, so they are changed by bit group.
        // The ID3 tag size is four bytes wide and takes the ordinary path.
        if (isMp3 && field.width == 2)
            mutateMp3Header (file, field, random);
        else
            writeNumber (file, field, edgeValue (readNumber (file, field), field.width, file.size(), random));
        return true;
    }
    if (layout.blocks.empty())
        return false;

    const auto& block = layout.blocks[random() % layout.blocks.size()];
    if (block.end <= block.start || block.end > file.size())
        return false;
    // A copy is needed because inserting a vector's own range into itself is undefined, and
    // because the move erases the block before appending it.
    std::vector<uint8_t> bytes (file.begin() + (long) block.start, file.begin() + (long) block.end);
    switch (action)
    {
        case 1: // another known name
            if (! layout.names.empty())
                std::memcpy (&file[block.nameOffset], layout.names[random() % layout.names.size()], 4);
            return true;
        case 2: // repeated right after itself
            // The only action that makes the file longer, hence the only check against maxSize.
            if (file.size() + bytes.size() > maxSize)
                return false;
            file.insert (file.begin() + (long) block.end, bytes.begin(), bytes.end());
            return true;
        case 3: // dropped
            file.erase (file.begin() + (long) block.start, file.begin() + (long) block.end);
            return true;
        case 4: // moved to the end
            // Moving a nested MPEG-4 box takes it out of its parent and puts it at the end of the
            // file. A block that is already last ends up where it was.
            file.erase (file.begin() + (long) block.start, file.begin() + (long) block.end);
            file.insert (file.end(), bytes.begin(), bytes.end());
            return true;
        default: // the file cut short inside the block
        {
            // The remainder is less than the block's length, so at least one byte is cut. A block
            // at 100 to 150 leaves 100 to 149 bytes, and everything after it goes too.
            const size_t inside = block.end > block.start ? random() % (block.end - block.start) : 0;
            file.resize (block.start + inside);
            return true;
        }
    }
}

// Joins the four tables in a fixed order. Names shared by two formats, such as data, free and
// chan, appear twice. The pointers refer to string literals and stay valid for the whole run.
std::vector<const char*> ContainerMutator::knownNames()
{
    std::vector<const char*> names (std::begin (riffNames), std::end (riffNames));
    names.insert (names.end(), std::begin (aiffNames), std::end (aiffNames));
    names.insert (names.end(), std::begin (cafNames), std::end (cafNames));
    names.insert (names.end(), std::begin (mp4Names), std::end (mp4Names));
    return names;
}
