#include <string>

#include "commands/shared/qpdf_fallback.h"
#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/pdf_io.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::string_view kPermissionsSlot = "ALLOWED_PERMISSIONS";

// AES-256 encryption, which both helpers use, takes passwords of at most 127
// bytes (UTF-8) and drops the rest: a longer password would protect the
// file with only its beginning, so the user's whole password would not be
// the one that opens it.
constexpr size_t kMaxPasswordBytes = 127;

struct ProtectOptions {
  std::string file_path;
  std::string user_password;
  std::string owner_password;  // the one in effect: never empty
  bool allow_printing = false;
  bool allow_copying = false;
};

const char* python_bool(bool value) { return value ? "True" : "False"; }

// The script with its permissions filled in. Only these two flags reach the
// script text; passwords and paths travel separately.
std::string build_protect_script(bool allow_printing, bool allow_copying) {
  std::string permissions = format_message("pikepdf.Permissions(print_lowres={}, print_highres={}, extract={})",
                                           {python_bool(allow_printing), python_bool(allow_printing),
                                            python_bool(allow_copying)});
  std::string script(embedded_script("pdf_protect/protect.py"));
  auto slot = script.find(kPermissionsSlot);
  if (slot != std::string::npos) script.replace(slot, kPermissionsSlot.size(), permissions);
  return script;
}

// qpdf's encryption options, passwords included: they reach qpdf only
// through its job file in memory.
Json qpdf_encryption(const ProtectOptions& options) {
  Json restrictions = Json::object();
  if (!options.allow_printing) restrictions["print"] = "none";
  if (!options.allow_copying) restrictions["extract"] = "n";
  return {{"encrypt",
           {{"userPassword", options.user_password},
            {"ownerPassword", options.owner_password},
            {"256bit", restrictions}}}};
}

// The encrypted copy written in this process, as the script has pikepdf
// write it (AES-256, the chosen permissions and pikepdf's defaults for the
// others): no interpreter to start, no slow reading of a long document
// through Python, and nothing to read back, since the library writes what
// it read itself.
Status protect_in_process(const ProtectOptions& options, const std::string& output_path) {
  auto loaded = load_pdf(options.file_path);
  if (!loaded) return Status::failure_of(loaded);
  const qpdf_r3_print_e print = options.allow_printing ? qpdf_r3p_full : qpdf_r3p_none;
  return write_pdf_file(
      loaded->get(), output_path,
      [&](QPDFWriter& writer) {
        writer.setR6EncryptionParameters(options.user_password.c_str(), options.owner_password.c_str(),
                                         /*allow_accessibility=*/true, options.allow_copying,
                                         /*allow_assemble=*/false, /*allow_annotate_and_form=*/true,
                                         /*allow_form_filling=*/true, /*allow_modify_other=*/true, print,
                                         /*encrypt_metadata_aes=*/true);
      },
      false);
}

Reply protect_pdf(const Args& args) {
  ProtectOptions options;
  options.file_path = args.path("filePath");
  options.user_password = args.text("userPassword");
  std::string owner_password = args.text("ownerPassword");
  options.allow_printing = args.boolean("allowPrinting");
  options.allow_copying = args.boolean("allowCopying");
  const std::string output_path = args.path("outputPath");

  if (auto usable = check_input_file(options.file_path); !usable) return Reply::failure(usable.error());
  if (options.user_password.empty() && owner_password.empty())
    return Reply::failure("Vui lòng nhập ít nhất một mật khẩu.");
  for (const auto* password : {&options.user_password, &owner_password})
    if (auto whole = check_password(*password); !whole) return Reply::failure(whole.error());
  for (const auto* password : {&options.user_password, &owner_password})
    if (password->size() > kMaxPasswordBytes)
      return Reply::failure(format_message(
          "Mật khẩu quá dài: tối đa {} byte (chữ có dấu chiếm 2–3 byte), giới hạn của mã hóa PDF.",
          {std::to_string(kMaxPasswordBytes)}));
  // Without an owner password the user password guards the permissions too.
  options.owner_password = owner_password.empty() ? options.user_password : owner_password;

  auto output = OutputFile::beside(output_path);
  if (!output) return Reply::failure(format_message("Không thể lưu file: {}", {output.error()}));
  const Reply done = Reply::success(OutputResult{output_path, "Đã khóa file PDF bằng mật khẩu!"}.to_json());
  if (args.settings().security_in_process) {
    auto protected_copy = protect_in_process(options, output->path());
    if (protected_copy) return commit_output(*output, done);
    // The helpers' readers would crash on what the library refused.
    if (protected_copy.refused())
      return Reply::failure(format_message("Không thể xử lý file PDF: {}", {protected_copy.error()}));
  }
  // The encrypted copy must open with the owner password and keep every page.
  HelperOutput written(*output, known_page_count(options.file_path), options.owner_password,
                       {options.file_path, ""});

  Json secrets = {{"owner", options.owner_password}, {"user", options.user_password}};
  auto script = run_python_script(args.settings().python,
                                  build_protect_script(options.allow_printing, options.allow_copying),
                                  {options.file_path, output->path()}, to_json_text(secrets));
  if (!script) return Reply::failure(format_message("Không thể chạy Python: {}", {script.error()}));
  if (script->exit_code == 0 && written.usable()) return written.commit(done);

  auto qpdf = run_qpdf_with_secrets(args.settings().qpdf, qpdf_encryption(options),
                                    {qpdf_path_argument(options.file_path), qpdf_path_argument(output->path())});
  if (qpdf.succeeded() && written.usable()) return written.commit(done);
  if (auto unusable = written.unusable_reply()) return *unusable;
  return helpers_failure(*script, qpdf, *output);
}

constexpr CommandSpec kCommands[] = {{"protect_pdf", false, protect_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_protect_commands() { return kCommands; }

}  // namespace zarvo
