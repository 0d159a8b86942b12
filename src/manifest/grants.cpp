/*
 * Resolves the capability's permission names into the table of plug-in commands that the main
 * window may send. permission_table takes the entries of capability_permissions one at a time,
 * follows each through the compiled-in definitions with expand, and turns what it reaches into
 * command keys such as "plugin:window|close" and into URL scopes per plug-in. A name without a
 * definition, whether listed by the capability or included by a set, makes the build of the table
 * throw. The definitions are string views over literals and the reached permissions are pointers
 * into one local vector, so neither may come to rest on shorter-lived data.
 */
#include "manifest/grants.hpp"

#include <set>
#include <stdexcept>
#include <string>

#include "utils/system/app_identity.hpp"

namespace pelmora::manifest {
namespace {

// One permission as the framework's or a plug-in's permission manifest defines it:
// commands of its group, the permissions of a set, or a scope of its plug-in.
struct Permission {
  // Has to be unique among the definitions, since find returns the first match. The part before
  // the last colon also decides the command prefix and the scope's key.
  std::string_view id;  // "core:window:allow-close"
  // Bare names; permission_table puts the group in front, so "close" becomes "plugin:window|close"
  // under "core:window:allow-close" but "plugin:resources|close" under "core:resources:default".
  std::vector<std::string_view> commands;
  // Ids that expand follows recursively; they must not lead back to this permission, or the
  // recursion would not end.
  std::vector<std::string_view> includes;
  std::vector<std::string_view> allowed_urls;  // the opener's scope
  // Kept apart from allowed_urls because a scope may list no URL: the two fs deny scopes are empty
  // and still count as scopes.
  bool has_scope = false;
};

// Like the two builders below, this fills the fields by position. The three vectors have the same
// type, so reordering them in the struct would still compile and turn commands into includes.
Permission grant(std::string_view id, std::vector<std::string_view> commands) {
  return {id, std::move(commands), {}, {}, false};
}
// A set has no commands of its own; it grants whatever its includes reach.
Permission set(std::string_view id, std::vector<std::string_view> includes) {
  return {id, {}, std::move(includes), {}, false};
}
Permission scope(std::string_view id, std::vector<std::string_view> urls) {
  return {id, {}, {}, std::move(urls), true};
}

// Definitions are found by id, so their order has no effect, and one that no capability entry
// reaches grants nothing. The names "scope-app-index" and "scope-app-recursive" stand among
// commands and are treated as such, giving keys like "plugin:fs|scope-app-index".
std::vector<Permission> permission_manifests() {
  return {
      // core
      set("core:default",
          {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
           "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}),
      grant("core:path:default",
            {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}),
      grant("core:event:default", {"emit", "emit_to", "listen", "unlisten"}),
      grant("core:webview:default",
            {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}),
      grant("core:app:default", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
                                 "framework_version"}),
      grant("core:image:default", {"from_bytes", "from_path", "new", "rgba", "size"}),
      grant("core:resources:default", {"close"}),
      grant("core:menu:default", {"append",
                                  "create_default",
                                  "get",
                                  "insert",
                                  "is_checked",
                                  "is_enabled",
                                  "items",
                                  "new",
                                  "popup",
                                  "prepend",
                                  "remove",
                                  "remove_at",
                                  "set_accelerator",
                                  "set_as_app_menu",
                                  "set_as_help_menu_for_nsapp",
                                  "set_as_window_menu",
                                  "set_as_windows_menu_for_nsapp",
                                  "set_checked",
                                  "set_enabled",
                                  "set_icon",
                                  "set_text",
                                  "text"}),
      grant("core:tray:default",
            {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
             "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}),
      grant("core:window:default", {"available_monitors",
                                    "current_monitor",
                                    "cursor_position",
                                    "get_all_windows",
                                    "inner_position",
                                    "inner_size",
                                    "internal_toggle_maximize",
                                    "is_always_on_top",
                                    "is_closable",
                                    "is_decorated",
                                    "is_enabled",
                                    "is_focused",
                                    "is_fullscreen",
                                    "is_maximizable",
                                    "is_maximized",
                                    "is_minimizable",
                                    "is_minimized",
                                    "is_resizable",
                                    "is_visible",
                                    "monitor_from_point",
                                    "outer_position",
                                    "outer_size",
                                    "primary_monitor",
                                    "scale_factor",
                                    "theme",
                                    "title"}),
      grant("core:window:allow-close", {"close"}),
      grant("core:window:allow-hide", {"hide"}),
      grant("core:window:allow-show", {"show"}),
      grant("core:window:allow-maximize", {"maximize"}),
      grant("core:window:allow-minimize", {"minimize"}),
      grant("core:window:allow-unmaximize", {"unmaximize"}),
      grant("core:window:allow-toggle-maximize", {"toggle_maximize"}),
      grant("core:window:allow-set-focus", {"set_focus"}),
      grant("core:window:allow-start-dragging", {"start_dragging"}),
      grant("core:window:allow-start-resize-dragging", {"start_resize_dragging"}),
      grant("core:window:allow-is-maximized", {"is_maximized"}),
      // dialog
      set("dialog:default", {"dialog:allow-ask", "dialog:allow-confirm", "dialog:allow-message", "dialog:allow-save",
                             "dialog:allow-open"}),
      grant("dialog:allow-ask", {"ask"}),
      grant("dialog:allow-confirm", {"confirm"}),
      grant("dialog:allow-message", {"message"}),
      grant("dialog:allow-save", {"save"}),
      grant("dialog:allow-open", {"open"}),
      // file system: its default set names two scopes among its commands, and its
      // deny set carries no path in this build
      set("fs:default", {"fs:create-app-specific-dirs", "fs:read-app-specific-dirs-recursive", "fs:deny-default"}),
      grant("fs:create-app-specific-dirs", {"mkdir", "scope-app-index"}),
      grant("fs:read-app-specific-dirs-recursive", {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                                    "read_text_file_lines_next", "exists", "scope-app-recursive"}),
      set("fs:deny-default", {"fs:deny-webview-data-linux", "fs:deny-webview-data-windows"}),
      scope("fs:deny-webview-data-linux", {}),
      scope("fs:deny-webview-data-windows", {}),
      grant("fs:allow-copy-file", {"copy_file"}),
      grant("fs:allow-exists", {"exists"}),
      grant("fs:allow-mkdir", {"mkdir"}),
      grant("fs:allow-read", {"read"}),
      grant("fs:allow-read-text-file", {"read_text_file"}),
      grant("fs:allow-remove", {"remove"}),
      grant("fs:allow-rename", {"rename"}),
      grant("fs:allow-write", {"write"}),
      grant("fs:allow-write-text-file", {"write_text_file"}),
      // notification
      grant("notification:default",
            {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
             "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
             "register_listener", "remove_active", "request_permission", "show"}),
      // opener
      set("opener:default", {"opener:allow-open-url", "opener:allow-reveal-item-in-dir", "opener:allow-default-urls"}),
      grant("opener:allow-open-url", {"open_url"}),
      grant("opener:allow-reveal-item-in-dir", {"reveal_item_in_dir"}),
      scope("opener:allow-default-urls", {"mailto:*", "tel:*", "http://*", "https://*"}),
  };
}

// Returns a pointer into the given vector, valid only while that vector lives and is not changed;
// null when no id matches exactly.
const Permission* find(const std::vector<Permission>& manifests, std::string_view id) {
  for (const auto& permission : manifests)
    if (permission.id == id) return &permission;
  return nullptr;
}

// "core:window:allow-close" -> "window"; "dialog:allow-open" -> "dialog".
std::string_view group_of(std::string_view id) {
  std::string_view head = id.substr(0, id.rfind(':'));
  // With no colon left, rfind gives npos and npos + 1 wraps to 0, so the whole head is kept, as
  // for "dialog".
  return head.substr(head.rfind(':') + 1);
}

// "core:window:allow-close" -> "core:window"; "fs:default" -> "fs".
std::string_view plugin_of(std::string_view id) {
  std::string_view head = id.substr(0, id.rfind(':'));
  // The rfind from position 0 tests for a prefix, and the comparison with "core" covers two-part
  // ids such as "core:default". Everything under core thus shares the key "core", while
  // "opener:allow-default-urls" gives "opener". Only fs and opener definitions carry a scope, so
  // permission_table asks for just those two keys.
  return head.rfind("core:", 0) == 0 || head == "core" ? std::string_view("core") : head;
}

// The permissions an entry reaches, itself included.
void expand(const std::vector<Permission>& manifests, std::string_view id, std::vector<const Permission*>& out) {
  const Permission* permission = find(manifests, id);
  // A misspelt id stops here instead of leaving a command quietly ungranted.
  if (!permission) throw std::logic_error("unknown permission " + std::string(id));
  out.push_back(permission);
  // Depth first, a set before its members, and repeats are kept. "opener:default" yields itself,
  // then its two grants, then its URL scope.
  for (auto included : permission->includes) expand(manifests, included, out);
}

}  // namespace

// Entries overlap: "core:default" already reaches "core:window:default", and "dialog:default"
// reaches the five dialog grants listed after it. Removing "dialog:allow-open" alone would
// therefore leave the open command granted. Each id here needs a definition in
// permission_manifests.
std::vector<std::string_view> capability_permissions() {
  return {"core:default",
          "core:window:default",
          "core:window:allow-close",
          "core:window:allow-hide",
          "core:window:allow-show",
          "core:window:allow-maximize",
          "core:window:allow-minimize",
          "core:window:allow-unmaximize",
          "core:window:allow-toggle-maximize",
          "core:window:allow-set-focus",
          "core:window:allow-start-dragging",
          "core:window:allow-start-resize-dragging",
          "core:window:allow-is-maximized",
          "dialog:default",
          "dialog:allow-open",
          "dialog:allow-save",
          "dialog:allow-message",
          "dialog:allow-ask",
          "dialog:allow-confirm",
          "fs:default",
          "fs:allow-copy-file",
          "fs:allow-exists",
          "fs:allow-mkdir",
          "fs:allow-read",
          "fs:allow-read-text-file",
          "fs:allow-remove",
          "fs:allow-rename",
          "fs:allow-write",
          "fs:allow-write-text-file",
          "notification:default",
          "opener:default"};
}

platform::PermissionTable permission_table() {
  const auto manifests = permission_manifests();
  platform::PermissionTable table;
  // Every grant stores a copy of this one record. Its window label is the constant that
  // main_window uses too, which keeps the grants and the window in step.
  const platform::GrantRecord record{std::nullopt, {kMainWindowLabel}, {}, platform::ExecutionContext::Local};
  for (auto entry : capability_permissions()) {
    std::vector<const Permission*> reached;
    expand(manifests, entry, reached);
    std::set<std::string> keys;  // one record per entry, however often the entry reaches a command
    for (const Permission* permission : reached) {
      for (auto command : permission->commands)
        keys.insert("plugin:" + std::string(group_of(permission->id)) + "|" + std::string(command));
      if (!permission->has_scope) continue;
      // The lookup creates the plug-in's entry even when no URL follows, as happens for fs. URLs
      // are appended each time a scope is reached, without a check for repeats; the opener's four
      // patterns are reached once, through "opener:default".
      auto& scope = table.global_scopes[std::string(plugin_of(permission->id))];
      for (auto url : permission->allowed_urls) scope.allow.push_back(Json{{"url", std::string(url)}});
    }
    // Records from different entries add up: "plugin:window|is_maximized" is reached by
    // "core:default", "core:window:default" and "core:window:allow-is-maximized" and ends with
    // three, while "plugin:window|close" has one.
    for (const auto& key : keys) table.allowed_commands[key].push_back(record);
  }
  return table;
}

}  // namespace pelmora::manifest
