// Harness entries of the cluster-fit list kernels of two to ten colours: each list against
// its scalar model (same candidates, same bits) from several stored errors, against its
// portable twin (the same winner but for ties inside a pair), at every pair with dead rows and
// twin rows, and the lists of each colour count in the driver's order on one shared state.
#include "check_cluster_lists.h"

#include "checkvec_lists.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/partition_tables.h"

namespace checkvec {

namespace {

using cfmodel::Form;
using cfmodel::Run;
using ListFn = void (*)(float*, uint8_t*, const uint8_t*, const int64_t*, const uint8_t*);
using EqFn = void (*)(float*, uint8_t*, const uint8_t*);

// Adapts a kernel taking raw pointers to the harness's call shape. The closure keeps only fn by
// value; offsets and triples come from the ListTables given at each call, so one entry can run on
// whatever tables the caller hands it.
ListCall table_call(ListFn fn) {
  return [fn](float* best, uint8_t* ijk, const uint8_t* sums, const ListTables& t) {
    fn(best, ijk, sums, t.offsets, t.triples);
  };
}

// Copies pointers, not contents: the arrays belong to the partition tables and must outlive each
// entry built from them.
ListTables tables_of(int n, PartitionKind kind) {
  const PartitionTable p = partition_table(n, kind);
  ListTables t;
  t.offsets = p.offsets;
  t.triples = p.triples;
  t.rows = p.count;
  t.row_length = p.record_length;
  return t;
}

// Builds the entry of a kernel that walks a partition table. The runs give the model the form and
// length of each stretch of rows, in order, and the model's closure copies them because the
// parameter dies on return.
ListKernel table_list(int slot, const char* name, ListFn kernel, int n, PartitionKind kind,
                      std::vector<Run> runs, const char* twin_name, ListFn twin) {
  ListKernel l;
  l.slot = slot;
  l.name = name;
  l.kernel = table_call(kernel);
  l.candidates = [runs](const uint8_t* sums, const ListTables& t) {
    return cfmodel::list_candidates(runs, sums, t.offsets, t.triples);
  };
  l.steps = Steps::LaterOfPair;
  l.tables = tables_of(n, kind);
  // The row count comes from the runs, not from p.count: two_empty(4) gives 5 * 4 = 20 rows, and
  // one_empty(12, 12, 8, 8) gives 40.
  int walked = 0;
  for (const Run& r : runs) walked += r.count;
  l.tables.rows = walked;  // what the kernel walks; the tables hold no fewer
  if (twin) {
    l.twin_name = twin_name;
    l.twin = table_call(twin);
  }
  return l;
}

// Builds the entry of an equal-split kernel, which reads no lists, so both closures drop the
// ListTables argument. l.tables is left unset, and list_checks() tells these entries from the
// table ones by its null offsets.
ListKernel equal_list(int n, const char* name, EqFn kernel, const char* twin_name, EqFn twin) {
  ListKernel l;
  // Three colours land in slot 151 and ten in slot 158.
  l.slot = 148 + n;
  l.name = name;
  l.kernel = [kernel](float* best, uint8_t* ijk, const uint8_t* sums, const ListTables&) { kernel(best, ijk, sums); };
  l.candidates = [n](const uint8_t* sums, const ListTables&) { return cfmodel::equal_candidates(n, sums); };
  l.steps = Steps::OneAtATime;
  l.twin_name = twin_name;
  l.twin = [twin](float* best, uint8_t* ijk, const uint8_t* sums, const ListTables&) { twin(best, ijk, sums); };
  return l;
}

std::vector<Run> general(int count) { return {{Form::General, count}}; }
// Five runs of one shared length, so two_empty(8) describes 40 rows. The order in the braces must
// match the order of the rows in the table.
std::vector<Run> two_empty(int run) {
  return {{Form::Z00xx, run}, {Form::Z0x0x, run}, {Form::Z0xx0, run}, {Form::Zx0x0, run}, {Form::Zxx00, run}};
}
// Here the four lengths are separate because they can differ: eight colours use 20, 20, 20 and 16,
// which makes 76 rows.
std::vector<Run> one_empty(int x0xx, int xx0x, int o0xxx, int xxx0) {
  return {{Form::Ox0xx, x0xx}, {Form::Oxx0x, xx0x}, {Form::O0xxx, o0xxx}, {Form::Oxxx0, xxx0}};
}

// The name is the spelling of the kernel itself. It has to stay that way, since colours_of()
// parses it and find_list() matches it.
#define TABLE_LIST(slot, kernel, n, kind, runs, twin) \
  table_list(slot, #kernel, kernel, n, kind, runs, #twin, twin)
// n must be a literal number, because it is pasted into the function names: EQUAL_LIST(3) names
// lkcfeq_3_neonr and its twin lkcfeq_3.
#define EQUAL_LIST(n) equal_list(n, "lkcfeq_" #n "_neonr", lkcfeq_##n##_neonr, "lkcfeq_" #n, lkcfeq_##n)

// Gives process_1it_neonr the ListFn signature, which its non-const parameters do not match. The
// casts rely on the kernel only reading both arrays, as they may be the shared partition tables.
void process_1it_as_list(float* best, uint8_t* ijk, const uint8_t* sums, const int64_t* offsets,
                         const uint8_t* triples) {
  process_1it_neonr(best, ijk, sums, const_cast<int64_t*>(offsets), const_cast<uint8_t*>(triples));
}

}  // namespace

// Built once, on the first call, so kLists can use it during static initialisation. The vector
// never changes afterwards, which lets list_checks() and find_list() hand out references and
// pointers to its elements.
const std::vector<ListKernel>& cluster_lists() {
  static const std::vector<ListKernel> lists = {
      EQUAL_LIST(3), EQUAL_LIST(4), EQUAL_LIST(5), EQUAL_LIST(6), EQUAL_LIST(7), EQUAL_LIST(8),
      EQUAL_LIST(9), EQUAL_LIST(10),
      TABLE_LIST(97, lkcf5_2z_neonr, 5, CF_LIST_2Z, two_empty(4), lkcf5_2z),
      TABLE_LIST(98, lkcf6_2z_neonr, 6, CF_LIST_2Z, two_empty(4), lkcf6_2z),
      TABLE_LIST(99, lkcf7_2z_neonr, 7, CF_LIST_2Z, two_empty(4), lkcf7_2z),
      TABLE_LIST(100, lkcf8_2z_neonr, 8, CF_LIST_2Z, two_empty(4), lkcf8_2z),
      TABLE_LIST(101, lkcf9_2z_neonr, 9, CF_LIST_2Z, two_empty(8), lkcf9_2z),
      TABLE_LIST(102, lkcf10_2z_neonr, 10, CF_LIST_2Z, two_empty(8), lkcf10_2z),
      TABLE_LIST(111, lkcf5_1z_neonr, 5, CF_LIST_1Z, one_empty(4, 4, 4, 4), lkcf5_1z),
      TABLE_LIST(112, lkcf6_1z_neonr, 6, CF_LIST_1Z, one_empty(12, 12, 8, 8), lkcf6_1z),
      TABLE_LIST(113, lkcf7_1z_neonr, 7, CF_LIST_1Z, one_empty(12, 12, 12, 12), lkcf7_1z),
      TABLE_LIST(114, lkcf8_1z_neonr, 8, CF_LIST_1Z, one_empty(20, 20, 20, 16), lkcf8_1z),
      TABLE_LIST(115, lkcf9_1z_neonr, 9, CF_LIST_1Z, one_empty(28, 28, 28, 28), lkcf9_1z),
      TABLE_LIST(122, lkcf2_0z_neonr, 2, CF_LIST_0Z, general(4), lkcf2_0z),
      TABLE_LIST(123, lkcf3_0z_neonr, 3, CF_LIST_0Z, general(12), lkcf3_0z),
      TABLE_LIST(124, lkcf4_0z_neonr, 4, CF_LIST_0Z, general(28), lkcf4_0z),
      TABLE_LIST(125, lkcf5_0z_neonr, 5, CF_LIST_0Z, general(12), lkcf5_0z),
      TABLE_LIST(126, lkcf6_0z_neonr, 6, CF_LIST_0Z, general(16), lkcf6_0z),
      TABLE_LIST(127, lkcf7_0z_neonr, 7, CF_LIST_0Z, general(40), lkcf7_0z),
      TABLE_LIST(128, lkcf8_0z_neonr, 8, CF_LIST_0Z, general(56), lkcf8_0z),
      TABLE_LIST(129, lkcf9_0z_neonr, 9, CF_LIST_0Z, general(56), lkcf9_0z),
      TABLE_LIST(136, lkcf2_r_neonr, 2, CF_LIST_R, general(2), lkcf2_r),
      TABLE_LIST(137, lkcf3_r_neonr, 3, CF_LIST_R, general(2), lkcf3_r),
      TABLE_LIST(141, lkcf7_r_neonr, 7, CF_LIST_R, general(2), lkcf7_r),
      TABLE_LIST(142, lkcf8_r_neonr, 8, CF_LIST_R, general(2), lkcf8_r),
      // In no slot; as the ten-colour remainder list it walks that list's one candidate.
      table_list(144, "process_1it_neonr", process_1it_as_list, 10, CF_LIST_R, general(1), "lkcf10_r", lkcf10_r),
  };
  return lists;
}

// Matches the whole name and returns null when there is none. A pointer it returns stays valid, as
// it refers to the static vector.
const ListKernel* find_list(const std::string& name) {
  for (const ListKernel& l : cluster_lists())
    if (l.name == name) return &l;
  return nullptr;
}

namespace {

// The range-sum writer of each colour count: half of the cases use the vector one.
using SumsFn = void (*)(float*, float*);
// Indexed by the colour count itself, hence the nulls at 0 and 1; the entries of this harness use
// 2 to 10.
constexpr SumsFn kVectorSums[17] = {nullptr, nullptr, pc_cf_2_neonr, pc_cf_3_neonr, pc_cf_4_neonr,
                                    pc_cf_5_neonr, pc_cf_6_neonr, pc_cf_7_neonr, pc_cf_8_neonr,
                                    pc_cf_9_neonr, pc_cf_10_neonr, pc_cf_11_neonr, pc_cf_12_neonr,
                                    pc_cf_13_neonr, pc_cf_14_neonr, pc_cf_15_neonr, pc_cf_16_neonr};

// Reads the first number in the name: for "lkcf10_2z_neonr" std::stoi starts at "10_2z_neonr" and
// stops at the underscore, giving 10. process_1it_neonr would give 1 that way, so it is handled
// first. A name without digits makes substr throw.
int colours_of(const ListKernel& l) {
  if (l.name == "process_1it_neonr") return 10;
  const size_t digits = l.name.find_first_of("0123456789");
  return std::stoi(l.name.substr(digits));
}

std::vector<SlotCheck> list_checks() {
  std::vector<SlotCheck> out;
  for (const ListKernel& l : cluster_lists()) {
    out.push_back({l.slot, l.name, "model and " + l.twin_name, [&l](Checker& c) {
                     const int n = colours_of(l);
                     // A fixed seed per entry (slot 97 with 5 colours gives 12712) repeats the
                     // same cases on each run. All kinds and the pair checks draw from this one
                     // stream, so changing a case count shifts the cases after it.
                     Rng rng{static_cast<uint64_t>(l.slot) * 131 + n};
                     for (Kind kind : kKinds)
                       for (int i = 0; i < list_cases(kind); ++i)
                         check_list(c, kind, i, make_cluster_case(n, kind, i, rng, kVectorSums[n]), l);
                     // Equal-split entries end here, since without tables they have no pairs of
                     // rows to test.
                     if (l.tables.offsets == nullptr) return;
                     for (int i = 0; i < 3; ++i) check_pairs(c, make_cluster_case(n, Kind::Random, i, rng, kVectorSums[n]), l);
                   }});
  }
  // The driver's order on one shared state, for every count whose lists are all here (and the
  // first two lists of ten colours).
  const std::vector<std::vector<const char*>> sequences = {
      {"lkcf2_0z_neonr", "lkcf2_r_neonr"},
      {"lkcfeq_3_neonr", "lkcf3_0z_neonr", "lkcf3_r_neonr"},
      {"lkcfeq_4_neonr", "lkcf4_0z_neonr"},
      {"lkcfeq_5_neonr", "lkcf5_2z_neonr", "lkcf5_1z_neonr", "lkcf5_0z_neonr"},
      {"lkcfeq_6_neonr", "lkcf6_2z_neonr", "lkcf6_1z_neonr", "lkcf6_0z_neonr"},
      {"lkcfeq_7_neonr", "lkcf7_2z_neonr", "lkcf7_1z_neonr", "lkcf7_0z_neonr", "lkcf7_r_neonr"},
      {"lkcfeq_8_neonr", "lkcf8_2z_neonr", "lkcf8_1z_neonr", "lkcf8_0z_neonr", "lkcf8_r_neonr"},
      {"lkcfeq_9_neonr", "lkcf9_2z_neonr", "lkcf9_1z_neonr", "lkcf9_0z_neonr"},
      {"lkcfeq_10_neonr", "lkcf10_2z_neonr"},
  };
  for (const auto& names : sequences) {
    std::vector<const ListKernel*> seq;
    // Each name must exist in cluster_lists(), because the result is used without a null test, the
    // first one right below for the colour count.
    for (const char* name : names) seq.push_back(find_list(name));
    const int n = colours_of(*seq.front());
    // Slots run from 79 for two colours to 87 for ten. seq and n are captured by value because
    // both are locals of the loop, while the check runs later.
    out.push_back({77 + n, "lists of " + std::to_string(n) + " colours in the driver's order", "model",
                   [seq, n](Checker& c) {
                     Rng rng{static_cast<uint64_t>(n) * 977};
                     for (Kind kind : kKinds)
                       for (int i = 0; i < list_cases(kind); ++i)
                         check_sequence(c, kind, i, make_cluster_case(n, kind, i, rng, kVectorSums[n]), seq);
                   }});
  }
  return out;
}

// Constructing this object at program start is what builds the entries and passes them to the
// harness.
const Register kLists{list_checks()};

}  // namespace

}  // namespace checkvec
