// Files and large buffers on Windows: address space reserved, pages committed
// when first touched; a file's bytes in a view of it, only its last piece read.
#include "platform/system/file_map.h"

#include "platform/system/batch_system.h"
#include "platform/system/error_text.h"
#include "platform/system/streams.h"
#include "platform/system/utf16.h"

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// A block of map_block: the reserved range, and the view of a file placed
// at its start (VIEW bytes, 0 for none); the rest is committed as it is used.
struct Block {
    uint8_t *start;
    int64_t size; // reserved, a whole number of pages
    int64_t view;
    bool lost;    // the view became blank committed pages at an in-page error
};

const int MAX_BLOCKS = 64;
Block BLOCKS[MAX_BLOCKS];
SRWLOCK BLOCKS_LOCK = SRWLOCK_INIT;
bool HANDLER_SET = false;

const int64_t COMMIT_STEP = int64_t(1) << 20; // committed at a time on first touch

const SYSTEM_INFO &system_info()
{
    static const SYSTEM_INFO INFO = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info;
    }();
    return INFO;
}

int64_t page_size()
{
    return int64_t(system_info().dwPageSize);
}

// Views and reservations begin at multiples of this (64 KiB).
int64_t granularity()
{
    return int64_t(system_info().dwAllocationGranularity);
}

int64_t round_up(int64_t size, int64_t unit)
{
    return (size + unit - 1) / unit * unit;
}

bool too_large(int64_t size)
{
    return size <= 0 || uint64_t(size) > uint64_t(PTRDIFF_MAX) / 2;
}

Block *find_block(const uint8_t *start)
{
    for (Block &block : BLOCKS)
        if (block.start == start)
            return &block;
    return nullptr;
}

// An access to a reserved page of a block: that page's step is committed
// and the access made again. Anything else is left to other handlers.
LONG CALLBACK on_access(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    uint8_t *address = reinterpret_cast<uint8_t *>(record->ExceptionInformation[1]);
    LONG answer = EXCEPTION_CONTINUE_SEARCH;
    AcquireSRWLockShared(&BLOCKS_LOCK);
    for (const Block &block : BLOCKS) {
        uint8_t *lazy = block.start + block.view;
        if (!block.start || address < lazy || address >= block.start + block.size)
            continue;
        uint8_t *from = lazy + (address - lazy) / COMMIT_STEP * COMMIT_STEP;
        int64_t length = block.start + block.size - from < COMMIT_STEP ? block.start + block.size - from : COMMIT_STEP;
        if (VirtualAlloc(from, SIZE_T(length), MEM_COMMIT, PAGE_READWRITE))
            answer = EXCEPTION_CONTINUE_EXECUTION;
        break; // memory that cannot be committed stays the fault it is
    }
    ReleaseSRWLockShared(&BLOCKS_LOCK);
    return answer;
}

bool add_block(uint8_t *start, int64_t size)
{
    AcquireSRWLockExclusive(&BLOCKS_LOCK);
    Block *free_row = find_block(nullptr);
    if (free_row)
        *free_row = {start, size, 0, false};
    if (!HANDLER_SET && AddVectoredExceptionHandler(1, on_access))
        HANDLER_SET = true;
    ReleaseSRWLockExclusive(&BLOCKS_LOCK);
    return free_row != nullptr;
}

int last_error()
{
    return error_number(GetLastError());
}

// Reads LENGTH bytes of the file from OFFSET into TO, whose pages are
// committed. 0 or the error number; a file that ends early (it shrank while
// being read) counts as a failed read, and sets *ENDED_EARLY when given.
int read_committed(HANDLE file, int64_t offset, uint8_t *to, int64_t length, bool *ended_early = nullptr)
{
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN))
        return last_error();
    int64_t done = 0;
    while (done < length) {
        DWORD chunk = length - done < (1 << 30) ? DWORD(length - done) : DWORD(1 << 30);
        DWORD got = 0;
        if (!ReadFile(file, to + done, chunk, &got, nullptr))
            return last_error();
        if (got == 0) {
            if (ended_early)
                *ended_early = true;
            return EIO;
        }
        done += got;
    }
    return 0;
}

// The same into a block's pages, committed first: a read into pages that
// are only reserved fails.
int read_into(HANDLE file, int64_t offset, uint8_t *to, int64_t length)
{
    if (length > 0 && !VirtualAlloc(to, SIZE_T(length), MEM_COMMIT, PAGE_READWRITE))
        return ENOMEM;
    return read_committed(file, offset, to, length);
}

// Releases BLOCK and maps the first VIEW bytes of MAPPING at its start, the
// rest reserved again behind them. False, with none of the block held, when
// that fails: another thread may have taken part of its address meanwhile.
bool map_at(HANDLE mapping, const Block &block, int64_t view)
{
    VirtualFree(block.start, 0, MEM_RELEASE);
    void *mapped = MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, SIZE_T(view), block.start);
    if (!mapped)
        return false;
    if (block.size == view ||
        VirtualAlloc(block.start + view, SIZE_T(block.size - view), MEM_RESERVE, PAGE_READWRITE))
        return true;
    UnmapViewOfFile(mapped);
    return false;
}

// A release and a map again cannot be one step: tries of map_at, each at a
// fresh block when the last one's address was taken in between.
const int MAP_TRIES = 16;

// Replaces the first VIEW bytes of BLOCK (a multiple of the granularity)
// by a read-only view of the file and reserves the rest anew; the block
// may have moved. False, with the whole block reserved again (or none,
// its start null, when no address space is left), when the file is not mapped.
bool map_view(HANDLE file, Block &block, int64_t view)
{
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return false;
    bool mapped = false;
    for (int tries = 0; tries < MAP_TRIES; tries++) {
        mapped = map_at(mapping, block, view);
        if (mapped) {
            block.view = view;
            break;
        }
        // Its own address free again: the file cannot be mapped, it is read.
        if (VirtualAlloc(block.start, SIZE_T(block.size), MEM_RESERVE, PAGE_READWRITE) == block.start)
            break;
        block.start = static_cast<uint8_t *>(VirtualAlloc(nullptr, SIZE_T(block.size), MEM_RESERVE, PAGE_READWRITE));
        if (!block.start) {
            block = {nullptr, 0, 0, false}; // no address space left: the row is free
            break;
        }
    }
    CloseHandle(mapping); // a view keeps the mapping
    return mapped;
}

// Whether a part of PATH between separators is longer than any Windows
// file system takes (255 units), or the whole longer than the system's 32767.
bool name_too_long(const std::u16string &path)
{
    size_t part = 0;
    for (char16_t unit : path) {
        part = unit == u'/' || unit == u'\\' ? 0 : part + 1;
        if (part > 255)
            return true;
    }
    return path.size() > 32767;
}

bool FAULT_HANDLER_SET = false;

// An in-page error inside a block's view: the file's device or network
// failed under it. The view becomes blank committed pages, the access is
// made again and reads zeros, and the block says so (file_pages_lost). Any
// other exception is left to whoever handles it, and so is one whose blank
// pages cannot be had (another thread took the address between the two calls).
LONG CALLBACK on_exception(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uint8_t *address = reinterpret_cast<const uint8_t *>(record->ExceptionInformation[1]);
    LONG answer = EXCEPTION_CONTINUE_SEARCH;
    AcquireSRWLockExclusive(&BLOCKS_LOCK);
    for (Block &block : BLOCKS) {
        if (!block.start || block.lost || address < block.start || address >= block.start + block.view)
            continue;
        UnmapViewOfFile(block.start);
        if (VirtualAlloc(block.start, SIZE_T(block.view), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) ==
            block.start) {
            block.lost = true;
            answer = EXCEPTION_CONTINUE_EXECUTION;
        }
        break;
    }
    ReleaseSRWLockExclusive(&BLOCKS_LOCK);
    return answer;
}

// Waits until the pipe holds bytes, or its writer has gone (or it cannot
// be asked), so that the read that follows returns at once; false when a
// stop was requested first. A pipe has nothing to wait on: it is asked
// again and again, at first only yielding the processor (a writer that
// keeps up is not slowed), then every millisecond.
bool wait_for_pipe(HANDLE pipe)
{
    const int YIELDS = 1000; // before the waits of a millisecond
    for (int asked = 0;; asked++) {
        DWORD there = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &there, nullptr) || there > 0)
            return true;
        if (stop_status() != 0)
            return false;
        Sleep(asked < YIELDS ? 0 : 1);
    }
}

} // namespace

int file_open(const char *name, struct OpenFile &file)
{
    std::u16string wide = utf16_from_utf8(name);
    const wchar_t *path = reinterpret_cast<const wchar_t *>(wide.c_str());
    DWORD attributes = GetFileAttributesW(path);
    // A folder cannot be read: it fails as reading it would.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return EISDIR;
    HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return name_too_long(wide) ? ENAMETOOLONG : last_error();
    LARGE_INTEGER size;
    file.handle = reinterpret_cast<intptr_t>(handle);
    file.length = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) ? size.QuadPart : 0;
    file.stream = GetFileType(handle) != FILE_TYPE_DISK;
    return 0;
}

int file_open_standard_input(struct OpenFile &file)
{
    if (input_was_closed())
        return EBADF;
    HANDLE process = GetCurrentProcess();
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(process, GetStdHandle(STD_INPUT_HANDLE), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return last_error();
    file.handle = reinterpret_cast<intptr_t>(copy);
    file.length = 0;
    file.stream = true;
    return 0;
}

int64_t file_read(const struct OpenFile &file, uint8_t *to, int64_t room, int &error)
{
    HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    if (GetFileType(handle) == FILE_TYPE_PIPE && !wait_for_pipe(handle)) {
        error = EINTR;
        return -1;
    }
    DWORD got = 0;
    DWORD want = DWORD(room < (1 << 30) ? room : (1 << 30));
    if (ReadFile(handle, to, want, &got, nullptr))
        return int64_t(got);
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
        return 0; // the writer has gone: the end
    error = last_error();
    return -1;
}

int file_copy(const struct OpenFile &file, uint8_t *block, bool &shrank)
{
    shrank = false;
    return read_committed(reinterpret_cast<HANDLE>(file.handle), 0, block, file.length, &shrank);
}

void file_close(struct OpenFile &file)
{
    if (file.handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
}

void file_watch_faults()
{
    AcquireSRWLockExclusive(&BLOCKS_LOCK);
    if (!FAULT_HANDLER_SET && AddVectoredExceptionHandler(1, on_exception))
        FAULT_HANDLER_SET = true;
    ReleaseSRWLockExclusive(&BLOCKS_LOCK);
}

bool file_pages_lost(const uint8_t *start)
{
    AcquireSRWLockShared(&BLOCKS_LOCK);
    const Block *block = start ? find_block(start) : nullptr;
    bool lost = block && block->lost;
    ReleaseSRWLockShared(&BLOCKS_LOCK);
    return lost;
}

// Names that differ only in case name the same file here: one exists when
// its folder spells its last part as NAME does, so that "bell.voc" is not
// taken for the "BELL.VOC" that is there.
bool file_exists(const char *name)
{
    std::u16string wide = utf16_from_utf8(name);
    const wchar_t *path = reinterpret_cast<const wchar_t *>(wide.c_str());
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    size_t separator = wide.find_last_of(u"/\\:");
    std::u16string last = wide.substr(separator == std::u16string::npos ? 0 : separator + 1);
    if (last.empty() || last == u"." || last == u".." || last.find_first_of(u"*?") != std::u16string::npos)
        return true; // a folder's own name, or none that a search can spell
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return true; // there, though its folder cannot be listed
    FindClose(search);
    auto spelled = [&](const wchar_t *entry) { return last == reinterpret_cast<const char16_t *>(entry); };
    return spelled(found.cFileName) || spelled(found.cAlternateFileName);
}

uint8_t *map_block(int64_t size)
{
    if (too_large(size))
        return nullptr;
    int64_t reserved = round_up(size, page_size());
    void *block = VirtualAlloc(nullptr, SIZE_T(reserved), MEM_RESERVE, PAGE_READWRITE);
    if (!block)
        return nullptr;
    if (!add_block(static_cast<uint8_t *>(block), reserved)) {
        VirtualFree(block, 0, MEM_RELEASE);
        return nullptr;
    }
    return static_cast<uint8_t *>(block);
}

int file_place(const struct OpenFile &file, uint8_t *&start)
{
    int64_t length = file.length;
    if (length == 0)
        return 0;
    HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    AcquireSRWLockExclusive(&BLOCKS_LOCK);
    Block *block = find_block(start);
    // Whole granules of the file are mapped; the piece behind the last one
    // shares its pages with the pad and is read.
    int64_t view = block ? length / granularity() * granularity() : 0;
    bool mapped = view > 0 && map_view(handle, *block, view);
    if (block)
        start = block->start; // where the block is now, null when it is gone
    ReleaseSRWLockExclusive(&BLOCKS_LOCK);
    if (!block || !start)
        return ENOMEM;
    // From here a page of the view that cannot be read (its device or
    // network failed) is blank, and the block says so.
    if (!mapped)
        view = 0;
    return read_into(handle, view, start + view, length - view);
}

// A view's pages leave the working set when the system needs the memory.
void release_file_pages(const uint8_t *, int64_t, int64_t) {}

void unmap_block(uint8_t *start, int64_t)
{
    if (!start)
        return;
    AcquireSRWLockExclusive(&BLOCKS_LOCK);
    Block *block = find_block(start);
    if (block) {
        if (block->view > 0) {
            if (block->lost)
                VirtualFree(start, 0, MEM_RELEASE);
            else
                UnmapViewOfFile(start);
            if (block->size > block->view)
                VirtualFree(start + block->view, 0, MEM_RELEASE);
        } else if (block->size > 0) {
            VirtualFree(start, 0, MEM_RELEASE);
        }
        *block = {nullptr, 0, 0, false};
    }
    ReleaseSRWLockExclusive(&BLOCKS_LOCK);
}
