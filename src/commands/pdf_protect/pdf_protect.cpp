#include <string>

#include "commands/pdf_protect/qpdf_fallback.h"
#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

constexpr std::string_view kPermissionsSlot = "ALLOWED_PERMISSIONS";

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

// The qpdf job: paths and passwords live in a private file, where no other
// user can list them and none of them can be taken for an option.
std::string protect_job_json(const ProtectOptions& options, const std::string& output_path) {
  Json restrictions = Json::object();
  if (!options.allow_printing) restrictions["print"] = "none";
  if (!options.allow_copying) restrictions["extract"] = "n";
  Json job = {
      {"inputFile", options.file_path},
      {"outputFile", output_path},
      {"encrypt",
       {{"userPassword", options.user_password},
        {"ownerPassword", options.owner_password},
        {"256bit", restrictions}}},
  };
  return to_json_text(job);
}

Reply protect_pdf(const Args& args) {
  ProtectOptions options;
  options.file_path = args.text("filePath");
  options.user_password = args.text("userPassword");
  std::string owner_password = args.text("ownerPassword");
  options.allow_printing = args.boolean("allowPrinting");
  options.allow_copying = args.boolean("allowCopying");
  const std::string output_path = args.text("outputPath");

  if (!path_metadata(options.file_path))
    return Reply::failure(format_message("File không tồn tại: {}", {options.file_path}));
  if (options.user_password.empty() && owner_password.empty())
    return Reply::failure("Vui lòng nhập ít nhất một mật khẩu.");
  // Without an owner password the user password guards the permissions too.
  options.owner_password = owner_password.empty() ? options.user_password : owner_password;

  auto output = OutputFile::beside(output_path);
  if (!output) return Reply::failure(format_message("Không thể lưu file: {}", {output.error()}));
  const Reply done = Reply::success(OutputResult{output_path, "Đã khóa file PDF bằng mật khẩu!"}.to_json());

  Json secrets = {{"owner", options.owner_password}, {"user", options.user_password}};
  auto script = run_python_script(args.settings().python,
                                  build_protect_script(options.allow_printing, options.allow_copying),
                                  {options.file_path, output->path()}, to_json_text(secrets));
  if (!script) return Reply::failure(format_message("Không thể chạy Python: {}", {script.error()}));
  if (script->exit_code == 0 && holds_pdf(output->path())) return commit_output(*output, done);
  const std::string script_error = string_from_utf8_lossy(script->err);

  auto qpdf = run_qpdf_with_secret_file(args.settings().qpdf, protect_job_json(options, output->path()),
                                        [](const std::string& job_path) {
                                          return std::vector<std::string>{"--job-json-file=" + job_path};
                                        });
  if (!qpdf) return Reply::failure(format_message("Không thể tạo file tạm: {}", {qpdf.error()}));
  if (qpdf->succeeded() && holds_pdf(output->path())) return commit_output(*output, done);
  return missing_tools_failure(script_error);
}

constexpr CommandSpec kCommands[] = {{"protect_pdf", false, protect_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_protect_commands() { return kCommands; }

}  // namespace zarvo
