/*
 * Reads the section table, the dynamic symbols and the soname of an ELF shared library held in
 * memory, and checks them against what the encoder library must be. TElfReader first reads the
 * header and the section table, then the first dynamic symbol table and the first dynamic section.
 * Every offset goes through Checked before it is read, and any flaw throws EMediaError or
 * EMediaReadError. CheckEncoderLibraryBytes turns these throws into a TEncoderProblem, and
 * EncoderLibraryProblem turns the result into a text for the user.
 */
#include "download/elfcheck.h"

#include "media/bytecursor.h"
#include "media/mediaerror.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint8_t, 4> ElfMagic = {0x7F, 'E', 'L', 'F'};
constexpr std::uint8_t ElfClass32 = 1;
constexpr std::uint8_t ElfClass64 = 2;
constexpr std::uint8_t ElfDataLsb = 1;
constexpr std::uint16_t EtDyn = 3;
constexpr std::uint32_t ShtDynamic = 6;
constexpr std::uint32_t ShtDynsym = 11;
constexpr std::uint16_t ShnUndef = 0;
constexpr std::int64_t DtNull = 0;
constexpr std::int64_t DtSoname = 14;
constexpr std::uint8_t StbGlobal = 1;
constexpr std::uint8_t StbWeak = 2;
constexpr std::uint8_t SttObject = 1;
constexpr std::uint8_t SttFunc = 2;
constexpr std::uint8_t SttGnuIfunc = 10;

// Caps against absurd declared counts: real libraries stay far below.
constexpr std::size_t MaxSections = 65535;
constexpr std::size_t MaxSymbols = 500000;
constexpr std::size_t MaxDynamicEntries = 100000;
constexpr std::size_t MaxNameLength = 4096;
// All names of the symbol table together; names may share bytes of the
// string table, so this bounds the memory, not the file.
constexpr std::size_t MaxNameBytes = 64 * 1024 * 1024;

// The ELF class must match the pointer size of this build, so a 64-bit player refuses a 32-bit
// library and a 32-bit player a 64-bit one.
constexpr std::uint8_t NativeClass = sizeof(void*) == 8 ? ElfClass64 : ElfClass32;

// The ELF machine number of the architecture this is built for; the header check compares the
// file's machine field against it.
constexpr std::uint16_t NativeMachine() {
#if defined(__x86_64__)
    return 62;
#elif defined(__aarch64__)
    return 183;
#elif defined(__i386__)
    return 3;
#elif defined(__arm__)
    return 40;
#elif defined(__riscv)
    return 243;
#elif defined(__powerpc64__)
    return 21;
#else
    return 0xFFFF; // unknown here: nothing matches
#endif
}

struct TSection {
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
    std::uint64_t EntrySize = 0;
};

class TElfReader {
public:
    explicit TElfReader(std::span<const std::uint8_t> data) : m_data(data), m_cursor(data) {}

    TElfLibraryInfo Read() {
        ReadHeader();
        // A library has one dynamic symbol table and one dynamic section;
        // only the first of each is read, so that a section table naming
        // the same table many times cannot multiply the work.
        TElfLibraryInfo info;
        bool symbolsRead = false;
        bool dynamicRead = false;
        for (const TSection& s : m_sections) {
            if (s.Type == ShtDynsym && !symbolsRead) {
                ReadSymbols(s, info);
                symbolsRead = true;
            } else if (s.Type == ShtDynamic && !dynamicRead) {
                ReadSoName(s, info);
                dynamicRead = true;
            }
        }
        return info;
    }

private:
    // Address-sized fields are 8 bytes in a 64-bit file and 4 in a 32-bit one; m_wide, set from
    // the class byte, picks the width.
    std::uint64_t Word() { return m_wide ? m_cursor.U64LE() : m_cursor.U32LE(); }

    // Walks the header field by field in file order, so every skip must match the layout of both
    // classes.
    void ReadHeader() {
        const auto ident = m_cursor.Bytes(16);
        if (!std::equal(ElfMagic.begin(), ElfMagic.end(), ident.begin()))
            throw EMediaError("not an ELF file");
        if (ident[4] != NativeClass)
            throw EMediaError("ELF class of another machine");
        // Only little-endian files are accepted, because every read in this reader is
        // little-endian.
        if (ident[5] != ElfDataLsb)
            throw EMediaError("ELF byte order of another machine");
        m_wide = ident[4] == ElfClass64;
        if (m_cursor.U16LE() != EtDyn)
            throw EMediaError("not a shared library");
        if (m_cursor.U16LE() != NativeMachine())
            throw EMediaError("library for another architecture");
        m_cursor.Skip(4); // version
        Word();           // entry
        Word();           // program headers
        const std::uint64_t sectionOffset = Word();
        m_cursor.Skip(4 + 2 + 2 + 2); // flags, header size, program header size and count
        // The header's section entry size is accepted only when it is at least the standard size
        // (64 or 40 bytes). Entries are sought by that stride, so larger entries are read from
        // their start.
        const std::size_t entrySize = m_cursor.U16LE();
        const std::size_t count = m_cursor.U16LE();
        const std::size_t minimum = m_wide ? 64 : 40;
        if (count == 0 || sectionOffset == 0)
            throw EMediaError("no section table");
        if (entrySize < minimum || count > MaxSections)
            throw EMediaError("bad section table");
        for (std::size_t i = 0; i < count; ++i) {
            // Each entry is bounds-checked before it is read, so a section table that runs past
            // the data throws instead of reading on.
            m_cursor.Seek(Checked(sectionOffset + i * entrySize, entrySize));
            TSection s;
            m_cursor.Skip(4); // name
            s.Type = m_cursor.U32LE();
            Word(); // flags
            Word(); // address
            s.Offset = Word();
            s.Size = Word();
            s.Link = m_cursor.U32LE();
            m_cursor.Skip(4); // info
            Word();           // alignment
            s.EntrySize = Word();
            m_sections.push_back(s);
        }
    }

    // The offset when [offset, offset + size) lies inside the data.
    std::size_t Checked(std::uint64_t offset, std::uint64_t size) const {
        // Written as size > data size - offset so that offset + size is never formed and cannot
        // wrap; with 120 bytes, offset 100 allows a size of up to 20.
        if (offset > m_data.size() || size > m_data.size() - offset)
            throw EMediaReadError();
        return static_cast<std::size_t>(offset);
    }

    // The link field of a symbol table or dynamic section holds the index of its string table in
    // the section list.
    const TSection& Linked(const TSection& s) const {
        if (s.Link >= m_sections.size())
            throw EMediaError("bad string table link");
        return m_sections[s.Link];
    }

    // A name runs from the offset to the first zero byte inside the string table; one that reaches
    // the table's end or grows past MaxNameLength throws.
    std::string Name(const TSection& strings, std::uint64_t offset) const {
        const std::size_t start = Checked(strings.Offset, strings.Size);
        if (offset >= strings.Size)
            throw EMediaError("bad symbol name");
        const auto table = m_data.subspan(start, static_cast<std::size_t>(strings.Size));
        std::string name;
        for (std::size_t i = static_cast<std::size_t>(offset); i < table.size(); ++i) {
            if (table[i] == 0)
                return name;
            if (name.size() == MaxNameLength)
                throw EMediaError("symbol name too long");
            name.push_back(static_cast<char>(table[i]));
        }
        throw EMediaError("unterminated symbol name");
    }

    void ReadSymbols(const TSection& s, TElfLibraryInfo& info) {
        // The entry size is fixed for each class; a table that declares another size cannot be
        // read.
        const std::size_t entrySize = m_wide ? 24 : 16;
        if (s.EntrySize != entrySize)
            throw EMediaError("bad symbol table");
        Checked(s.Offset, s.Size);
        // Trailing bytes short of a whole entry are ignored.
        const std::uint64_t count = s.Size / entrySize;
        if (count > MaxSymbols)
            throw EMediaError("too many symbols");
        const TSection& strings = Linked(s);
        std::size_t nameBytes = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            m_cursor.Seek(static_cast<std::size_t>(s.Offset + i * entrySize));
            const std::uint32_t name = m_cursor.U32LE();
            std::uint8_t symbolInfo = 0;
            std::uint16_t section = 0;
            // The field order after the name differs by class: 64-bit puts info, other and section
            // index right after the name, while 32-bit puts value and size first.
            if (m_wide) {
                symbolInfo = m_cursor.U8();
                m_cursor.U8(); // other
                section = m_cursor.U16LE();
            } else {
                m_cursor.Skip(8); // value, size
                symbolInfo = m_cursor.U8();
                m_cursor.U8();
                section = m_cursor.U16LE();
            }
            const std::uint8_t binding = symbolInfo >> 4;
            const std::uint8_t type = symbolInfo & 0x0F;
            // Local symbols are skipped; only global and weak bindings are kept.
            if (binding != StbGlobal && binding != StbWeak)
                continue;
            std::vector<std::string>& list =
                section == ShnUndef ? info.UndefinedSymbols : info.DefinedSymbols;
            // Defined symbols are kept only when they are functions, data objects or indirect
            // functions; undefined ones of any type are kept unless they have no name.
            if (section != ShnUndef && type != SttFunc && type != SttObject && type != SttGnuIfunc)
                continue;
            if (section == ShnUndef && name == 0)
                continue;
            list.push_back(Name(strings, name));
            nameBytes += list.back().size();
            if (nameBytes > MaxNameBytes)
                throw EMediaError("symbol names too large");
        }
    }

    void ReadSoName(const TSection& s, TElfLibraryInfo& info) {
        const std::size_t entrySize = m_wide ? 16 : 8;
        Checked(s.Offset, s.Size);
        // The count is capped here rather than refused as for symbols, and the walk stops early at
        // a null tag.
        const std::uint64_t count = std::min<std::uint64_t>(s.Size / entrySize, MaxDynamicEntries);
        for (std::uint64_t i = 0; i < count; ++i) {
            m_cursor.Seek(static_cast<std::size_t>(s.Offset + i * entrySize));
            const auto tag = static_cast<std::int64_t>(Word());
            const std::uint64_t value = Word();
            if (tag == DtNull)
                break;
            // The value is an offset into the string table linked from the dynamic section; a
            // later soname entry replaces an earlier one.
            if (tag == DtSoname)
                info.SoName = Name(Linked(s), value);
        }
    }

    std::span<const std::uint8_t> m_data;
    TByteCursor m_cursor;
    // ReadHeader sets this from the class byte before the first Word call.
    bool m_wide = true;
    std::vector<TSection> m_sections;
};

} // namespace

TElfLibraryInfo ReadElfSharedLibrary(std::span<const std::uint8_t> data) {
    return TElfReader(data).Read();
}

TEncoderCheck CheckEncoderLibraryBytes(std::span<const std::uint8_t> data) {
    TElfLibraryInfo info;
    try {
        // A read past the end of the data gets a fixed sentence; any other format fault passes on
        // its own message.
        info = ReadElfSharedLibrary(data);
    } catch (const EMediaReadError&) {
        return {TEncoderProblem::NotALibrary, "the file is cut short or damaged"};
    } catch (const EMediaError& e) {
        return {TEncoderProblem::NotALibrary, e.what()};
    }
    // The soname must equal EncoderSoName exactly; the name that was found goes into the detail.
    if (info.SoName != EncoderSoName)
        return {TEncoderProblem::WrongName, info.SoName};
    // Checks the names in the order of EncoderRequiredSymbols and reports only the first one
    // missing.
    for (const char* symbol : EncoderRequiredSymbols)
        if (std::find(info.DefinedSymbols.begin(), info.DefinedSymbols.end(), symbol) ==
            info.DefinedSymbols.end())
            return {TEncoderProblem::MissingFunction, symbol};
    return {};
}

std::string EncoderLibraryProblem(std::span<const std::uint8_t> data) {
    // Returns an empty text when the library passes every check.
    const TEncoderCheck check = CheckEncoderLibraryBytes(data);
    switch (check.Problem) {
    case TEncoderProblem::None:
        return {};
    case TEncoderProblem::NotALibrary:
        return check.Detail;
    case TEncoderProblem::WrongName:
        return "the library is not " + std::string(EncoderSoName);
    case TEncoderProblem::MissingFunction:
        return "the library lacks " + check.Detail;
    }
    return {};
}
