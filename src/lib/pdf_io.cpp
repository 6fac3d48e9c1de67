#include "lib/pdf_io.h"

#include <fcntl.h>
#include <qpdf/InputSource.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>

#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/stream_limits.h"

namespace zarvo {

std::string error_text(const std::exception& e) {
  if (auto* sys = dynamic_cast<const QPDFSystemError*>(&e)) return os_error_text(sys->getErrno());
  return e.what();
}

namespace {

// A reader's complaint without the file's name: "object 3 0: name with
// stray # ...".
std::string complaint_text(const std::exception& e) {
  auto* exc = dynamic_cast<const QPDFExc*>(&e);
  if (!exc) return error_text(e);
  return exc->getObject().empty() ? exc->getMessageDetail()
                                  : exc->getObject() + ": " + exc->getMessageDetail();
}

// An object stream holding a kid decodes past the cap: QPDF would decode it
// whole to read any object kept in it.
struct ObjectStreamPastTheCap : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool is_page_tree_node(QPDFObjectHandle& kid) { return kid.isDictionary() && kid.hasKey("/Kids"); }

// The /Kids of a kid that is a page tree node; nothing for a page.
using NodeKids = std::function<std::optional<QPDFObjectHandle>(QPDFObjectHandle&)>;
using PageCheck = std::function<Status(QPDFObjectHandle&)>;

std::optional<QPDFObjectHandle> parsed_node_kids(QPDFObjectHandle& kid) {
  if (!is_page_tree_node(kid)) return std::nullopt;
  return kid.getKey("/Kids");
}

// Walks the page tree as check_page_tree describes, telling nodes from pages
// with `node_kids` and handing every page to `check_page`, which may refuse it.
Result<std::uint32_t> walk_page_tree(QPDF& pdf, const NodeKids& node_kids, const PageCheck& check_page,
                                     const std::function<std::string(const std::exception&)>& describe = error_text) {
  using R = Result<std::uint32_t>;
  QPDFObjectHandle tree;
  try {
    tree = pdf.getRoot().getKey("/Pages");
  } catch (const std::exception&) {
    return std::uint32_t{0};  // no catalog: whoever needs one says so
  }
  if (!is_page_tree_node(tree)) return std::uint32_t{0};

  // The path from the root down to the node being walked, and where each
  // node's walk through its kids stands.
  struct Step {
    QPDFObjectHandle kids;
    int next = 0;
  };
  std::vector<Step> path;
  std::set<QPDFObjGen> nodes_seen;
  std::uint32_t pages = 0;
  auto enter = [&](QPDFObjectHandle node, QPDFObjectHandle kids) -> Status {
    if (node.isIndirect() && !nodes_seen.insert(node.getObjGen()).second)
      return Status::refusal("cây trang (/Pages) bị lặp vòng: một mục /Kids trỏ lại một nút đã có trong cây");
    if (path.size() >= static_cast<size_t>(kMaxPageTreeDepth))
      return Status::refusal(format_message("cây trang (/Pages) lồng quá sâu (hơn {} cấp)",
                                            {std::to_string(kMaxPageTreeDepth)}));
    path.push_back({kids.isArray() ? kids : QPDFObjectHandle::newArray(), 0});
    return success();
  };
  try {
    if (auto entered = enter(tree, tree.getKey("/Kids")); !entered) return R::refusal(entered.error());
    while (!path.empty()) {
      Step& step = path.back();
      if (step.next >= step.kids.getArrayNItems()) {
        path.pop_back();
        continue;
      }
      auto kid = step.kids.getArrayItem(step.next++);
      if (auto kids = node_kids(kid)) {
        if (auto entered = enter(kid, *kids); !entered) return R::refusal(entered.error());
      } else {
        ++pages;
        if (check_page)
          if (auto checked = check_page(kid); !checked) return R::failure(checked.error());
      }
    }
  } catch (const ObjectStreamPastTheCap& e) {
    return R::refusal(e.what());
  } catch (const std::exception& e) {
    return R::failure(describe(e));
  }
  return pages;
}

}  // namespace

Result<std::uint32_t> check_page_tree(QPDF& pdf) { return walk_page_tree(pdf, parsed_node_kids, {}); }

Status check_copy_depth(const std::vector<QPDFObjectHandle>& pages) {
  // Mirrors what QPDF follows when it copies a page: everything the page
  // refers to, except page tree nodes and other pages, each object once.
  std::set<QPDFObjGen> seen;
  struct Step {
    std::vector<QPDFObjectHandle> children;
    size_t next = 0;
  };
  auto children_of = [](QPDFObjectHandle object) {
    std::vector<QPDFObjectHandle> children;
    if (object.isStream()) object = object.getDict();
    if (object.isArray()) {
      children = object.getArrayAsVector();
    } else if (object.isDictionary()) {
      for (auto& [key, value] : object.getDictAsMap()) children.push_back(value);
    }
    return children;
  };
  try {
    for (const auto& page : pages) {
      std::vector<Step> path;
      auto enter = [&](QPDFObjectHandle object, bool top) -> Status {
        if (object.isPagesObject()) return success();
        if (object.isIndirect()) {
          if (!seen.insert(object.getObjGen()).second) return success();
          if (!top && object.isPageObject()) return success();
        }
        if (path.size() >= static_cast<size_t>(kMaxCopyDepth))
          return Status::failure(format_message("trang có chuỗi đối tượng lồng quá sâu (hơn {} cấp)",
                                                {std::to_string(kMaxCopyDepth)}));
        path.push_back({children_of(object), 0});
        return success();
      };
      if (auto entered = enter(page, true); !entered) return entered;
      while (!path.empty()) {
        Step& step = path.back();
        if (step.next >= step.children.size()) {
          path.pop_back();
          continue;
        }
        auto child = step.children[step.next++];
        if (auto entered = enter(child, false); !entered) return entered;
      }
    }
  } catch (const std::exception& e) {
    return Status::failure(error_text(e));
  }
  return success();
}

Result<LoadedPdf> load_pdf(const std::string& path, const std::string& password) {
  using R = Result<LoadedPdf>;
  auto bytes = read_file(path);
  if (!bytes) return R::failure(bytes.error());
  auto owned = std::make_unique<std::string>(std::move(bytes.value()));
  try {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(path.c_str(), owned->data(), owned->size(), password.empty() ? nullptr : password.c_str());
    if (auto streams = check_object_streams(*pdf); !streams) return R::refusal(streams.error());
    if (auto tree = check_page_tree(*pdf); !tree) return R::failure_of(tree);
    return LoadedPdf(std::move(owned), std::move(pdf));
  } catch (const std::exception& e) {
    return R::failure(error_text(e));
  }
}

std::unique_ptr<QPDF> new_empty_pdf() {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  return pdf;
}

namespace {

// The writer's output into an open file, in large pieces, every write
// checked: the writer's own file output ignores a failed flush, so a full
// disk would pass for a written file. It never throws: the writer finishes
// its pipelines from destructors, where an exception would end the program.
// After the first failure it drops the rest; the caller asks error().
class FileSink : public Pipeline {
 public:
  explicit FileSink(int fd) : Pipeline("output file", nullptr), fd_(fd) { buffer_.reserve(kPiece); }

  void write(unsigned char const* data, size_t len) override {
    if (error_ != 0) return;
    buffer_.append(reinterpret_cast<const char*>(data), len);
    if (buffer_.size() >= kPiece) flush_buffer();
  }
  void finish() override { flush_buffer(); }

  // The system's error number of the first failed write, or 0.
  int error() const { return error_; }

 private:
  static constexpr size_t kPiece = 1 << 20;

  void flush_buffer() {
    std::string_view rest = buffer_;
    while (!rest.empty() && error_ == 0) {
      ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n >= 0)
        rest.remove_prefix(static_cast<size_t>(n));
      else if (errno != EINTR)
        error_ = errno;
    }
    buffer_.clear();
  }

  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace

namespace {

// The writer keeps an input's RC4 encryption by taking the key length from
// the encryption dictionary's /Length, while the reader, given a length it
// cannot use (0, say, or 44), fell back to another one and decrypted the
// input with that. Writing with the dictionary's value would encrypt the
// output under a key nobody can derive: every stream of it fails to decode.
// So the dictionary is made to state the length the input was really read
// with.
void state_read_key_length(QPDF& pdf) {
  try {
    if (!pdf.isEncrypted()) return;
    auto encrypt = pdf.getTrailer().getKey("/Encrypt");
    auto v = encrypt.getKey("/V");
    if (!v.isInteger() || (v.getIntValue() != 2 && v.getIntValue() != 3)) return;
    const auto bits = static_cast<long long>(pdf.getEncryptionKey().size()) * 8;
    auto length = encrypt.getKey("/Length");
    if (bits > 0 && !(length.isInteger() && length.getIntValue() == bits))
      encrypt.replaceKey("/Length", QPDFObjectHandle::newInteger(bits));
  } catch (const std::exception&) {
    // Nothing to state: the writer reports what it cannot write.
  }
}

// Pl_Flate's compression level is one setting for the whole process, read
// when a writer starts deflating. Every write holds this lock shared; a write
// that changes the level holds it alone, so no other writer ever sees a
// level it did not ask for.
std::shared_mutex flate_level_lock;

enum class FlateLevel { usual, best };

Status write_pdf_with_level(QPDF& pdf, int fd, const std::function<void(QPDFWriter&)>& configure, bool flush,
                            FlateLevel level) {
  state_read_key_length(pdf);
  keep_oversized_streams_encoded(pdf);
  FileSink sink(fd);
  try {
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&sink);
    if (configure) configure(writer);
    if (level == FlateLevel::best) {
      std::unique_lock alone(flate_level_lock);
      struct LevelRestorer {
        ~LevelRestorer() { Pl_Flate::setCompressionLevel(-1); }  // zlib's default, as QPDF starts
      } restore;
      Pl_Flate::setCompressionLevel(9);
      writer.write();
    } else {
      std::shared_lock shared(flate_level_lock);
      writer.write();
    }
  } catch (const std::exception& e) {
    return Status::failure(sink.error() != 0 ? os_error_text(sink.error()) : error_text(e));
  }
  if (sink.error() != 0) return Status::failure(os_error_text(sink.error()));
  if (flush && ::fsync(fd) != 0) return Status::failure(os_error_text(errno));
  return success();
}

Status write_pdf_file_with_level(QPDF& pdf, const std::string& path,
                                 const std::function<void(QPDFWriter&)>& configure, bool flush, FlateLevel level) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Status::failure(os_error_text(errno));
  if (auto written = write_pdf_with_level(pdf, fd, configure, flush, level); !written) {
    ::close(fd);
    return written;
  }
  return close_checked(fd);
}

}  // namespace

Status write_pdf_to(QPDF& pdf, int fd, const std::function<void(QPDFWriter&)>& configure, bool flush) {
  return write_pdf_with_level(pdf, fd, configure, flush, FlateLevel::usual);
}

Status write_pdf_file(QPDF& pdf, const std::string& path, const std::function<void(QPDFWriter&)>& configure,
                      bool flush) {
  return write_pdf_file_with_level(pdf, path, configure, flush, FlateLevel::usual);
}

Status write_pdf_file_best_flate(QPDF& pdf, const std::string& path,
                                 const std::function<void(QPDFWriter&)>& configure, bool flush) {
  return write_pdf_file_with_level(pdf, path, configure, flush, FlateLevel::best);
}

Status save_pdf(QPDF& pdf, const std::string& path, const std::function<void(QPDFWriter&)>& configure) {
  auto output = OutputFile::beside(path);
  if (!output) return Status::failure(output.error());
  if (auto written = write_pdf_file(pdf, output->path(), configure); !written) return written;
  return output->commit_flushed();
}

namespace {

// A file read in blocks with pread, for a look at a PDF's structure without
// holding the file in memory. QPDF's own file source seeks the file for
// every read: about ten times slower on a long document.
class BlockFileSource : public InputSource {
 public:
  BlockFileSource(std::string name, int fd, qpdf_offset_t size) : name_(std::move(name)), fd_(fd), size_(size) {}
  ~BlockFileSource() override { ::close(fd_); }

  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return offset_; }
  void rewind() override { offset_ = 0; }
  void unreadCh(char) override {
    if (offset_ > 0) --offset_;
  }

  void seek(qpdf_offset_t offset, int whence) override {
    qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? offset_ : size_;
    if (base + offset < 0) throw std::runtime_error(name_ + ": seek before the start of the file");
    offset_ = base + offset;
  }

  size_t read(char* buffer, size_t length) override {
    last_offset = offset_;
    size_t done = 0;
    while (done < length && offset_ < size_) {
      if (!in_block(offset_)) load_block(offset_);
      size_t from = static_cast<size_t>(offset_ - block_start_);
      size_t n = std::min(length - done, block_.size() - from);
      if (n == 0) break;
      std::memcpy(buffer + done, block_.data() + from, n);
      done += n;
      offset_ += static_cast<qpdf_offset_t>(n);
    }
    return done;
  }

  // Moves past the next run of line-end characters and gives where it began
  // (the end of the file when there is none).
  qpdf_offset_t findAndSkipNextEOL() override {
    char c = 0;
    while (read(&c, 1) == 1)
      if (c == '\r' || c == '\n') {
        qpdf_offset_t eol = offset_ - 1;
        while (read(&c, 1) == 1)
          if (c != '\r' && c != '\n') {
            --offset_;
            break;
          }
        last_offset = eol;
        return eol;
      }
    last_offset = size_;
    return size_;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  bool in_block(qpdf_offset_t at) const {
    return at >= block_start_ && at < block_start_ + static_cast<qpdf_offset_t>(block_.size());
  }

  void load_block(qpdf_offset_t at) {
    block_start_ = at - at % static_cast<qpdf_offset_t>(kBlock);
    block_.resize(kBlock);
    ssize_t got;
    while ((got = ::pread(fd_, block_.data(), kBlock, block_start_)) < 0)
      if (errno != EINTR) throw QPDFSystemError(name_, errno);
    block_.resize(static_cast<size_t>(got));
  }

  std::string name_;
  int fd_;
  qpdf_offset_t size_;
  qpdf_offset_t offset_ = 0;
  qpdf_offset_t block_start_ = 0;
  std::string block_;
};

// Opens a PDF file for a look at its structure: objects are read from the
// file only when asked for.
Result<std::unique_ptr<QPDF>> open_for_checking(
    const std::string& path, const std::string& password, bool allow_recovery,
    const std::function<std::string(const std::exception&)>& describe = error_text) {
  using R = Result<std::unique_ptr<QPDF>>;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return R::failure(os_error_text(errno));
  struct stat st {};
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (error != 0) {
    ::close(fd);
    return R::failure(os_error_text(error));
  }
  auto source = std::make_shared<BlockFileSource>(path, fd, st.st_size);
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->setAttemptRecovery(allow_recovery);
  try {
    pdf->processInputSource(source, password.empty() ? nullptr : password.c_str());
  } catch (const std::exception& e) {
    return R::failure(describe(e));
  }
  return pdf;
}

// The source text of objects stored in object streams, read from the
// stream's header without parsing the objects: telling a page from a page
// tree node this way spares parsing the hundreds of objects stored around
// each page (a second on a long pdfTeX document, where the pages lie in
// hundreds of streams).
class StoredObjectText {
 public:
  StoredObjectText(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& xref) : pdf_(pdf), xref_(xref) {}

  // The text of an indirect object kept in an object stream; nothing for
  // any other object, or when the stream cannot be read this way.
  std::optional<std::string_view> of(QPDFObjectHandle& object) {
    if (!object.isIndirect()) return std::nullopt;
    auto entry = xref_.find(object.getObjGen());
    if (entry == xref_.end() || entry->second.getType() != 2) return std::nullopt;
    const Stream& stream = read(entry->second.getObjStreamNumber());
    auto index = static_cast<size_t>(entry->second.getObjStreamIndex());
    if (index >= stream.objects.size() || stream.objects[index].number != object.getObjectID()) return std::nullopt;
    return stream.objects[index].text;
  }

 private:
  struct Stored {
    int number;
    std::string_view text;
  };
  struct Stream {
    std::string data;
    std::vector<Stored> objects;
  };

  // Collects decoded data, growing as a string does (QPDF's own buffer
  // copies all it holds for every piece).
  class TextSink : public Pipeline {
   public:
    explicit TextSink(std::string& text) : Pipeline("stored objects", nullptr), text_(text) {}
    void write(unsigned char const* data, size_t len) override {
      text_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

   private:
    std::string& text_;
  };

  const Stream& read(int number) {
    auto [at, added] = streams_.try_emplace(number);
    if (!added) return at->second;
    Stream& stream = at->second;
    StreamDecoding decoded = StreamDecoding::failed;
    size_t start = 0;
    try {
      auto object = pdf_.getObjectByID(number, 0);
      auto first = object.isStream() ? object.getDict().getKey("/First") : QPDFObjectHandle::newNull();
      if (!first.isInteger() || first.getIntValue() < 0) return stream;
      start = static_cast<size_t>(first.getIntValue());
      TextSink sink(stream.data);
      decoded = pipe_decoded(object, sink, qpdf_dl_generalized);
    } catch (const std::exception&) {
      decoded = StreamDecoding::failed;
    }
    if (decoded == StreamDecoding::too_large) throw ObjectStreamPastTheCap(object_stream_past_limit_text(number));
    if (decoded != StreamDecoding::whole) {
      stream.data.clear();
      return stream;
    }
    try {
      if (start > stream.data.size()) return stream;
      // The header: pairs of object number and offset (from /First), in
      // the order of the objects.
      std::vector<std::pair<int, size_t>> header;
      const char* p = stream.data.data();
      const char* end = p + start;
      while (true) {
        long long pair[2];
        for (auto& value : pair) {
          while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
          auto [next, error] = std::from_chars(p, end, value);
          if (error != std::errc() || value < 0) return stream;
          p = next;
        }
        header.emplace_back(static_cast<int>(pair[0]), start + static_cast<size_t>(pair[1]));
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p == end) break;
      }
      std::string_view data = stream.data;
      for (size_t i = 0; i < header.size(); ++i) {
        size_t from = header[i].second, to = i + 1 < header.size() ? header[i + 1].second : data.size();
        if (from > to || to > data.size()) {
          stream.objects.clear();
          return stream;
        }
        stream.objects.push_back({header[i].first, data.substr(from, to - from)});
      }
    } catch (const std::exception&) {
      stream.objects.clear();
    }
    return stream;
  }

  QPDF& pdf_;
  const std::map<QPDFObjGen, QPDFXRefEntry>& xref_;
  std::map<int, Stream> streams_;
};

bool starts_dictionary(std::string_view text) {
  size_t at = text.find_first_not_of(" \t\r\n\f");
  return at != std::string_view::npos && text.substr(at, 2) == "<<";
}


// Tells page tree nodes from pages exactly as is_page_tree_node does, but
// from the text of a kid kept in an object stream where that settles it,
// without QPDF parsing the hundreds of objects stored around it: a
// dictionary whose text has no "/Kids" (nor a "#", with which a name can
// spell it) is a page, and a node's own text gives its /Kids.
class PageTreeKids {
 public:
  explicit PageTreeKids(QPDF& pdf) : pdf_(pdf), xref_(pdf.getXRefTable()), stored_(pdf, xref_) {}

  std::optional<QPDFObjectHandle> node_kids(QPDFObjectHandle& kid) {
    auto text = stored_.of(kid);
    if (!text || !starts_dictionary(*text) || text->find('#') != std::string_view::npos) return parsed_node_kids(kid);
    if (text->find("/Kids") == std::string_view::npos) return std::nullopt;
    try {
      auto node = QPDFObjectHandle::parse(&pdf_, std::string(*text), kid.unparse());
      if (!node.isDictionary()) return parsed_node_kids(kid);
      if (!node.hasKey("/Kids")) return std::nullopt;
      return node.getKey("/Kids");
    } catch (const std::exception&) {
      return parsed_node_kids(kid);  // the library's own reading decides
    }
  }

  const std::map<QPDFObjGen, QPDFXRefEntry>& xref() const { return xref_; }
  StoredObjectText& stored() { return stored_; }

 private:
  QPDF& pdf_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  StoredObjectText stored_;
};

}  // namespace

Result<std::uint32_t> count_pdf_pages(const std::string& path, const std::string& password) {
  auto pdf = open_for_checking(path, password, true);
  if (!pdf) return Result<std::uint32_t>::failure(pdf.error());
  PageTreeKids kids(**pdf);
  // Reading any object kept in an object stream decodes all of it.
  if (auto streams = check_object_streams(**pdf, kids.xref()); !streams)
    return Result<std::uint32_t>::refusal(streams.error());
  return walk_page_tree(**pdf, [&](QPDFObjectHandle& kid) { return kids.node_kids(kid); }, {});
}

Status check_pdf_header(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::failure(os_error_text(errno));
  auto read_at = [fd](std::string& into, off_t offset) {
    ssize_t got;
    while ((got = ::pread(fd, into.data(), into.size(), offset)) < 0 && errno == EINTR) {
    }
    if (got >= 0) into.resize(static_cast<size_t>(got));
    return got >= 0 ? 0 : errno;
  };
  struct stat st {};
  std::string head(kHeaderSearchBytes, '\0'), tail(kTrailerSearchBytes, '\0');
  int error = ::fstat(fd, &st) != 0 ? errno : read_at(head, 0);
  if (error == 0) error = read_at(tail, std::max<off_t>(0, st.st_size - static_cast<off_t>(tail.size())));
  ::close(fd);
  if (error != 0) return Status::failure(os_error_text(error));
  if (head.find("%PDF-") == std::string::npos && tail.find("%%EOF") == std::string::npos &&
      tail.find("startxref") == std::string::npos)
    return Status::failure("không phải file PDF (không có phần đầu %PDF- hay phần cuối %%EOF của một file PDF)");
  return success();
}


namespace {

// What a reader has to mend in a source document when it reads it as the
// output check does, and then some (every page parsed, a damaged file
// reconstructed): the defects an output may carry from it.
std::set<std::string> mended_in(const std::vector<PdfSource>& sources) {
  std::set<std::string> found;
  for (const auto& source : sources) {
    for (const bool allow_recovery : {false, true}) {
      auto pdf = open_for_checking(source.path, source.password, allow_recovery);
      if (!pdf) continue;
      // The walk is here for the warnings parsing leaves behind. A tree it
      // cannot finish (a loop, too deep) is refused by the output's own walk.
      static_cast<void>(walk_page_tree(**pdf, parsed_node_kids, [](QPDFObjectHandle& page) {
        page.isDictionary();  // parses it
        return success();
      }));
      for (const auto& warning : (*pdf)->getWarnings()) found.insert(warning.getMessageDetail());
      break;
    }
  }
  return found;
}

}  // namespace

Status check_pdf_output(const std::string& path, std::optional<std::uint32_t> pages, const std::string& password,
                        const std::vector<PdfSource>& sources) {
  // A non-regular file or one that cannot be read fails in the open below.
  auto pdf = open_for_checking(path, password, false, complaint_text);
  if (!pdf) return Status::failure(pdf.error());
  // Every page is looked up, as a strict reader does: a page whose reference
  // leads nowhere (an object written under another number or generation
  // than its references say) is null to such a reader, which then shows
  // nothing or a blank page, however plausible the declared count looks.
  // A page kept in an object stream is found there by its text (a node has
  // /Kids); any other is parsed.
  PageTreeKids kids(**pdf);
  const auto& xref = kids.xref();
  StoredObjectText& stored = kids.stored();
  // An update that writes a page again under a later generation than its
  // references give leaves QPDF reading the older object, while a strict
  // reader takes the newest entry and finds no page behind the reference.
  auto superseded = [&](QPDFObjectHandle& page) {
    if (!page.isIndirect()) return false;
    auto next = xref.upper_bound(page.getObjGen());
    return next != xref.end() && next->first.getObj() == page.getObjectID();
  };
  auto node_kids = [&](QPDFObjectHandle& kid) { return kids.node_kids(kid); };
  std::uint32_t page_number = 0;
  auto check_page = [&](QPDFObjectHandle& page) -> Status {
    ++page_number;
    auto text = stored.of(page);
    const bool dictionary = text ? starts_dictionary(*text) : page.isDictionary();
    if (dictionary && !superseded(page)) return success();
    return Status::failure(format_message("trang {} trỏ tới một đối tượng không phải trang (kiểu {})",
                                          {std::to_string(page_number), dictionary ? "null" : page.getTypeName()}));
  };
  auto found = walk_page_tree(**pdf, node_kids, check_page, complaint_text);
  if (!found) return Status::failure(found.error());
  // A warning means the library had to mend what it read, as a strict
  // reader would not.
  if (auto warnings = (*pdf)->getWarnings(); !warnings.empty()) {
    const auto carried = sources.empty() ? std::set<std::string>{} : mended_in(sources);
    for (const auto& warning : warnings)
      if (!carried.count(warning.getMessageDetail())) return Status::failure(complaint_text(warning));
  }
  if (pages && *found != *pages)
    return Status::failure(format_message("file có {} trang thay vì {} trang",
                                          {std::to_string(*found), std::to_string(*pages)}));
  return success();
}

}  // namespace zarvo
