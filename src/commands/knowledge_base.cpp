/*
 * Carries the page's knowledge base commands to the open service: opening, adding, listing,
 * deleting, clearing, searching, and exchange with a file. init_knowledge_base does the opening;
 * the other handlers get the service through current_service and give the same answer while none
 * is open. Arguments are read before the service is fetched, so a bad argument is reported first.
 * Results go back as JSON, failures as an error text.
 */
#include "commands/knowledge_base.hpp"

#include "ai/knowledge/exchange_file.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/knowledge/open_knowledge_base.hpp"
#include "ipc/records/knowledge_records.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;
using Service = std::shared_ptr<const ai::KnowledgeBaseService>;

// The open knowledge base, or the answer for none.
Result<Service> current_service() {
  // The caller shares ownership from here on. If another command replaces the knowledge base
  // meanwhile, as a model download does, this one stays alive until the running command is done
  // with it.
  Service service = ai::current_knowledge_base();
  // Turning the empty slot into an error here lets the handlers use the service without a null
  // check of their own.
  if (!service) return err(std::string(ai::kKnowledgeBaseNotOpen));
  return service;
}

// Puts the failed action before the cause: with the prefix "搜索失败: " and a cause "x" the page gets
// "搜索失败: x".
Answer failed(const char* prefix, const ai::KnowledgeBaseError& error) { return err(prefix + error.text()); }

Answer init_knowledge_base(const Call& call) {
  PELMORA_TRY(std::string db_path, call.args.path("dbPath"));
  // This error goes out as it is, without the prefix that the other handlers add through failed().
  if (auto opened = ai::open_or_keep_knowledge_base(db_path); !opened) return err(std::move(opened).error());
  return Json(nullptr);
}

Answer add_document_to_kb(const Call& call) {
  PELMORA_TRY(std::string file_path, call.args.path("filePath"));
  PELMORA_TRY(std::string category, call.args.text("category"));
  log::info("添加文档到知识库: {}", file_path);
  PELMORA_TRY(Service service, current_service());
  auto added = service->add_file(file_path, category);
  // The failure is both logged and answered, with the same prefix and cause in each, so the log
  // can be matched to what the page showed.
  if (!added) {
    log::error("添加文档失败: {}", added.error().text());
    return failed("添加文档失败: ", added.error());
  }
  log::info("文档添加成功: {}", file_path);
  return ipc::to_json(*added);
}

Answer list_documents(const Call& call) {
  PELMORA_TRY(auto category, call.args.optional_text("category"));
  PELMORA_TRY(Service service, current_service());
  // An absent category is no error and is handed on as it is. list has no failure branch here, so
  // an error can only come from the arguments or from a knowledge base that is not open.
  return ipc::to_json(service->list(category));
}

Answer delete_document_from_kb(const Call& call) {
  PELMORA_TRY(std::string id, call.args.text("documentId"));
  PELMORA_TRY(Service service, current_service());
  if (auto removed = service->remove(id); !removed) return failed("删除文档失败: ", removed.error());
  return Json(nullptr);
}

Answer clear_knowledge_base(const Call&) {
  PELMORA_TRY(Service service, current_service());
  if (auto cleared = service->clear(); !cleared) return failed("清除知识库失败: ", cleared.error());
  return Json(nullptr);
}

Answer search_knowledge_base(const Call& call) {
  PELMORA_TRY(std::string query, call.args.text("query"));
  PELMORA_TRY(std::uint64_t limit, call.args.u64("limit"));
  log::info("搜索知识库: {}", query);
  PELMORA_TRY(Service service, current_service());
  auto hits = service->find(query, static_cast<std::size_t>(limit));
  // Tests for failure, not for emptiness: a successful search without hits goes on to the JSON
  // answer.
  if (!hits) return failed("搜索失败: ", hits.error());
  return ipc::to_json(*hits);
}

Answer export_knowledge_base(const Call& call) {
  PELMORA_TRY(std::string export_path, call.args.path("exportPath"));
  PELMORA_TRY(Service service, current_service());
  // The service is lent by reference, so the local owner has to stay in scope until the export is
  // over.
  if (auto exported = ai::export_to_file(*service, export_path); !exported)
    return failed("导出知识库失败: ", exported.error());
  return Json(nullptr);
}

Answer import_knowledge_base(const Call& call) {
  PELMORA_TRY(std::string import_path, call.args.path("importPath"));
  PELMORA_TRY(Service service, current_service());
  // Nothing is undone here when the import fails; what remains of a partial one is decided inside
  // import_from_file.
  if (auto imported = ai::import_from_file(*service, import_path); !imported)
    return failed("导入知识库失败: ", imported.error());
  return Json(nullptr);
}

}  // namespace

void register_knowledge_base_commands(ipc::Dispatcher& d) {
  // The string is the name a command is called by, so it has to stay in step with the page, while
  // the handler's own name is free to change.
  d.add("init_knowledge_base", CommandKind::Local, init_knowledge_base);
  d.add("add_document_to_kb", CommandKind::Local, add_document_to_kb);
  d.add("list_documents", CommandKind::Local, list_documents);
  d.add("delete_document_from_kb", CommandKind::Local, delete_document_from_kb);
  d.add("clear_knowledge_base", CommandKind::Local, clear_knowledge_base);
  d.add("search_knowledge_base", CommandKind::Local, search_knowledge_base);
  d.add("export_knowledge_base", CommandKind::Local, export_knowledge_base);
  d.add("import_knowledge_base", CommandKind::Local, import_knowledge_base);
}

}  // namespace pelmora::commands
