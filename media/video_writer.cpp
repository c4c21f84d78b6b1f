#include "media/video_writer.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "media/staged_file.h"
#include "media/video_encoder.h"

#ifndef FLACKERSHOW_VIDEO_MODULE_DIR
#error "FLACKERSHOW_VIDEO_MODULE_DIR names the module's folder relative to the executable's"
#endif

namespace flackershow {
namespace {

// Reads `size` bytes at `offset` of `fd` into `out`, all of them or false.
bool read_at(int fd, off_t offset, void* out, std::size_t size) {
  auto* to = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = pread(fd, to, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The machine the running program was built for, from its own ELF header.
ElfW(Half) own_machine() {
  ElfW(Ehdr) header{};
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  const bool read = fd >= 0 && read_at(fd, 0, &header, sizeof header);
  if (fd >= 0) ::close(fd);
  return read ? header.e_machine : EM_NONE;
}

bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Whether the ELF header `header` is that of a shared object for this
// machine, its tables inside a file of `size` bytes.
std::string header_fault(const ElfW(Ehdr) & header, std::uint64_t size) {
  if (header.e_machine != own_machine() ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_ident[EI_DATA] !=
          (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB) ||
      header.e_type != ET_DYN || header.e_version != EV_CURRENT) {
    return " is not a shared object for this machine";
  }
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_shentsize != sizeof(ElfW(Shdr)) ||
      !within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), size) ||
      !within(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(ElfW(Shdr)), size)) {
    return " is cut short";
  }
  return {};
}

// The `count` entries of a table at `offset`, or none if they cannot be read.
template <class Entry>
std::vector<Entry> read_table(int fd, std::uint64_t offset, std::size_t count, bool& read) {
  std::vector<Entry> table(count);
  read = read_at(fd, static_cast<off_t>(offset), table.data(), count * sizeof(Entry));
  return table;
}

// Whether the dynamic symbols `symbols` (names in `names`) define the entry.
bool has_entry(int fd, const ElfW(Shdr) & symbols, const ElfW(Shdr) & names, bool& read) {
  const auto table =
      read_table<ElfW(Sym)>(fd, symbols.sh_offset, symbols.sh_size / sizeof(ElfW(Sym)), read);
  std::string text(names.sh_size, '\0');
  read = read && read_at(fd, static_cast<off_t>(names.sh_offset), text.data(), text.size());
  if (!read) return false;
  return std::any_of(table.begin(), table.end(), [&](const ElfW(Sym) & symbol) {
    return symbol.st_name < text.size() && symbol.st_shndx != SHN_UNDEF &&
           ELF64_ST_TYPE(symbol.st_info) == STT_FUNC &&
           std::strcmp(text.c_str() + symbol.st_name, video_encoder_entry) == 0;
  });
}

// Why the module file open on `fd` cannot be handed to the loader, or empty:
// a module cut short or not one of this machine's shared objects would
// crash the loader (a SIGBUS on the pages past its end) instead of failing.
// Checks the ELF header against the running program's, that every part the
// loader maps or reads lies inside the file, and that the entry is among its
// dynamic symbols.
std::string module_fault(int fd, const std::string& path) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return path + " is not a file";
  const auto size = static_cast<std::uint64_t>(status.st_size);
  ElfW(Ehdr) header{};
  if (!read_at(fd, 0, &header, std::min<std::uint64_t>(size, sizeof header)) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return path + " is not a shared object";
  }
  if (size < sizeof header) return path + " is cut short";
  if (std::string fault = header_fault(header, size); !fault.empty()) return path + fault;
  bool read = false;
  const auto segments = read_table<ElfW(Phdr)>(fd, header.e_phoff, header.e_phnum, read);
  const bool inside = std::all_of(segments.begin(), segments.end(), [&](const ElfW(Phdr) & s) {
    return s.p_type == PT_NULL || within(s.p_offset, s.p_filesz, size);
  });
  const bool segments_read = read;
  const auto sections = read_table<ElfW(Shdr)>(fd, header.e_shoff, header.e_shnum, read);
  if (!segments_read || !read || !inside) return path + " is cut short";
  for (const ElfW(Shdr) & symbols : sections) {
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sections.size()) continue;
    const ElfW(Shdr)& names = sections[symbols.sh_link];
    if (!within(symbols.sh_offset, symbols.sh_size, size) ||
        !within(names.sh_offset, names.sh_size, size)) {
      return path + " is cut short";
    }
    if (has_entry(fd, symbols, names, read)) return {};
    if (!read) return path + " is cut short";
  }
  return path + " has no " + video_encoder_entry;
}

// The module's entry, found once for the whole process; the module stays
// loaded until the process ends.
struct Module {
  VideoEncoderEntry entry = nullptr;
  std::string error;  // why there is no entry
};

const Module& module() {
  static const Module loaded = [] {
    Module m;
    const std::string path = video_module_path();
    if (path.empty()) {
      m.error = std::string("the running program's own path is not known: ") + std::strerror(errno);
      return m;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      m.error = path + ": " + std::strerror(errno);
      return m;
    }
    m.error = module_fault(fd, path);
    if (!m.error.empty()) {
      ::close(fd);
      return m;
    }
    // The file checked is the one loaded, whatever its name is by now.
    const std::string checked = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (!handle) {
      const char* why = dlerror();
      m.error = why ? why : path + " cannot be loaded";
      if (const std::size_t at = m.error.find(checked); at != std::string::npos) {
        m.error.replace(at, checked.size(), path);
      }
      return m;
    }
    m.entry = reinterpret_cast<VideoEncoderEntry>(dlsym(handle, video_encoder_entry));
    if (!m.entry) m.error = path + " has no " + video_encoder_entry;
    return m;
  }();
  return loaded;
}

}  // namespace

std::string video_module_path() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    // module() reads the reason back from errno when the path is empty.
    errno = failed.value();
    return {};
  }
  return (program.parent_path() / FLACKERSHOW_VIDEO_MODULE_DIR / video_module_name)
      .lexically_normal()
      .string();
}

// Defined here, where VideoEncoder is complete: the header only declares it, and unique_ptr's
// deleter needs the whole type.
VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::load(const std::string& path, std::string& error) {
  if (encoder_) return true;
  const Module& m = module();
  if (m.entry) encoder_.reset(m.entry(video_encoder_version));
  if (encoder_) return true;
  error = "cannot write the video " + path + ": the video module cannot be loaded: " +
          (m.entry ? "it was built for another version of this program" : m.error);
  return false;
}

bool VideoWriter::open(const std::string& path, int height, std::string& error) {
  return load(path, error) && encoder_->open(path, height, error);
}

bool VideoWriter::open(const StagedFile& staged, VideoFormat format, int height,
                       std::string& error) {
  return load(staged.path(), error) &&
         encoder_->open_descriptor(staged.descriptor(), staged.in_place(), staged.path(), format,
                                   height, error);
}

bool VideoWriter::add_frame(const Page& page, std::int64_t ticks, std::string& error) {
  // Null only until a load succeeds; after that the encoder itself refuses calls made out of
  // order.
  if (!encoder_) {
    error = "cannot write a video frame: no video is open";
    return false;
  }
  return encoder_->add_frame(page, ticks, error);
}

bool VideoWriter::finish(std::string& error) {
  if (!encoder_) {
    error = "cannot finish a video: no video is open";
    return false;
  }
  return encoder_->finish(error);
}

void VideoWriter::abandon() {
  if (encoder_) encoder_->abandon();
}

bool VideoWriter::is_open() const { return encoder_ && encoder_->is_open(); }
std::int64_t VideoWriter::frames() const { return encoder_ ? encoder_->frames() : 0; }
std::int64_t VideoWriter::ticks() const { return encoder_ ? encoder_->ticks() : 0; }

}  // namespace flackershow
