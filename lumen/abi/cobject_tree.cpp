/*
 * Rebuilds a message as the C structs the application reads, and keeps synchronous replies alive
 * until they are freed. build visits the message value, appends a node and stores any text, array
 * or numbers in the tree, with the node pointing at that storage. newSyncReply files the finished
 * tree under its root pointer, and freeSyncReply finds it again by that pointer. One mutex guards
 * this map, as replies may be made and freed on different threads.
 */
#include "cobject_tree.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace lumen {

namespace {

// Merges the lambdas into one callable, so std::visit picks a branch by type and a message kind
// without a branch fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

struct SyncReplies {
  std::mutex mutex;
  std::unordered_map<lumen_cobject*, std::unique_ptr<CObjectTree>> trees;
};

// The synchronous replies the application has not freed yet, for the life of the library.
SyncReplies sync_replies;

// Points the node at numbers the tree keeps.
template <typename Number>
void typedData(lumen_cobject& node, std::int32_t kind, std::vector<Number>& stored) {
  node.kind = LUMEN_COBJECT_TYPED_DATA;
  node.value.as_typed_data.kind = kind;
  // The length counts elements, not bytes: three floats give 3, although they fill 12 bytes.
  node.value.as_typed_data.length = static_cast<intptr_t>(stored.size());
  node.value.as_typed_data.values = reinterpret_cast<std::uint8_t*>(stored.data());
}

}  // namespace

// root_ is declared last, so the containers build fills already exist when it runs.
CObjectTree::CObjectTree(const Message& message) : root_(build(message)) {}

lumen_cobject* CObjectTree::build(const Message& message) {
  // This reference must survive the recursion below, which appends more nodes. A deque keeps its
  // elements in place when growing at the end; a vector would not.
  lumen_cobject& node = nodes_.emplace_back();
  std::visit(Overloaded{
                 [&](std::monostate) { node.kind = LUMEN_COBJECT_NULL; },
                 [&](bool value) {
                   node.kind = LUMEN_COBJECT_BOOL;
                   node.value.as_bool = value;
                 },
                 [&](std::int64_t value) {
                   node.kind = LUMEN_COBJECT_INT64;
                   node.value.as_int64 = value;
                 },
                 [&](double value) {
                   node.kind = LUMEN_COBJECT_DOUBLE;
                   node.value.as_double = value;
                 },
                 [&](const std::string& value) {
                   node.kind = LUMEN_COBJECT_STRING;
                   node.value.as_string = texts_.emplace_back(value).data();
                 },
                 [&](const std::vector<Message>& elements) {
                   std::vector<lumen_cobject*>& pointers = arrays_.emplace_back();
                   pointers.reserve(elements.size());
                   for (const Message& element : elements) {
                     pointers.push_back(build(element));
                   }
                   node.kind = LUMEN_COBJECT_ARRAY;
                   node.value.as_array.length = static_cast<intptr_t>(pointers.size());
                   node.value.as_array.values = pointers.data();
                 },
                 [&](const std::vector<std::int32_t>& values) {
                   typedData(node, LUMEN_TYPED_DATA_INT32, int32Lists_.emplace_back(values));
                 },
                 [&](const std::vector<float>& values) {
                   typedData(node, LUMEN_TYPED_DATA_FLOAT32, float32Lists_.emplace_back(values));
                 },
                 [&](const std::vector<std::uint64_t>& values) {
                   typedData(node, LUMEN_TYPED_DATA_UINT64, uint64Lists_.emplace_back(values));
                 },
             },
             message.value());
  return &node;
}

lumen_cobject* newSyncReply(const Message& message) {
  auto tree = std::make_unique<CObjectTree>(message);
  // Read before the tree is moved into the map, since the moved-from pointer is null.
  lumen_cobject* root = tree->root();
  SyncReplies& replies = sync_replies;
  std::lock_guard lock(replies.mutex);
  replies.trees.emplace(root, std::move(tree));
  return root;
}

void freeSyncReply(lumen_cobject* reply) {
  SyncReplies& replies = sync_replies;
  std::lock_guard lock(replies.mutex);
  // Destroys the whole tree, so all its nodes and texts go with the root. A pointer that is not in
  // the map erases nothing.
  replies.trees.erase(reply);
}

}  // namespace lumen
