/*
 * Tests AttributeManager first by checking it against plain std::vector models under random
 * element operations, then by single behaviours: binding to an existing attribute, conflict and
 * lookup errors, deletion, rejection of bad input without change, sparse storage of defaults, deep
 * copy, concurrent binding and bool values. run_against_model drives a seeded generator through
 * 400 steps; each step applies one operation to the manager and mirrors it on the models. After
 * every step it compares every element of both attributes. The models encode the expected rules:
 * assignment and interpolation obey the attribute's flags, while growth, permutation, deletion and
 * reset apply to every attribute.
 */
#include <orvane/kernel/basic/attribute_manager.hpp>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// A small struct of the kind the macro-information store keeps in inlined vectors.
struct Tag {
    int component;
    index_t index;
    // Needed because ASSERT_EQ and EXPECT_EQ compare Tags values, and InlinedVector equality
    // compares its elements with this operator.
    bool operator==(const Tag& o) const {
        return component == o.component && index == o.index;
    }
};
using Tags = absl::InlinedVector<Tag, 2>;

// Only declared; the three specialisations below cover every T the model runs use, so any other T
// fails to link.
template <typename T>
T make_value(std::mt19937& rng);
template <>
int make_value<int>(std::mt19937& rng) {
    return std::uniform_int_distribution<int>(-1000, 1000)(rng);
}
template <>
double make_value<double>(std::mt19937& rng) {
    return std::uniform_real_distribution<double>(-10, 10)(rng);
}
template <>
Tags make_value<Tags>(std::mt19937& rng) {
    Tags tags;
    // Zero to four tags gives empty lists, lists within the two inline slots and lists beyond
    // them, so both inline and heap storage are exercised.
    const int n = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < n; ++i) {
        tags.push_back(Tag{make_value<int>(rng), static_cast<index_t>(i)});
    }
    return tags;
}

// Random element operations on a manager, mirrored on a std::vector model; after each
// step every value must match. Covers growth, writes, assignment, interpolation,
// permutation, deletion and resets to the default.
template <template <typename> class Storage, typename T>
void run_against_model(unsigned seed, AttributeProperties properties, T default_value) {
    // Seeded, so a given seed always replays the same operation sequence and a failing step can be
    // reproduced.
    std::mt19937 rng{seed};
    AttributeManager manager;
    manager.resize(5);
    auto attribute =
        manager.find_or_create_attribute<Storage, T>("values", default_value, properties);
    std::vector<T> model(5, default_value);
    // A second attribute that is neither assignable nor interpolable must never change
    // under assign/interpolate.
    auto witness =
        manager.find_or_create_attribute<VariableAttribute, int>("witness", -1);
    std::vector<int> witness_model(5, -1);

    // ASSERT inside a lambda returns only from the lambda, so the caller checks HasFatalFailure
    // after each call.
    const auto check = [&](int step) {
        ASSERT_EQ(manager.nb_elements(), model.size()) << "step " << step;
        ASSERT_EQ(attribute->nb_elements(), model.size()) << "step " << step;
        for (index_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(attribute->value(i), model[i])
                << "step " << step << " element " << i;
            ASSERT_EQ(witness->value(i), witness_model[i]) << "step " << step;
        }
    };

    for (int step = 0; step < 400; ++step) {
        // Seven outcomes: 0 to 5 select the branches below, and 6 falls through to the reset
        // branch.
        const int op = std::uniform_int_distribution<int>(0, 6)(rng);
        const index_t n = static_cast<index_t>(model.size());
        const auto pick = [&] {
            return std::uniform_int_distribution<index_t>(0, n - 1)(rng);
        };
        // Growth is also forced when deletions have left fewer than two elements, including none;
        // new elements must read the defaults of both attributes.
        if (op == 0 || n < 2) {
            const index_t grow = std::uniform_int_distribution<index_t>(1, 4)(rng);
            manager.resize(n + grow);
            model.resize(n + grow, default_value);
            witness_model.resize(n + grow, -1);
        } else if (op == 1) {
            const index_t e = pick();
            const T v = make_value<T>(rng);
            attribute->set_value(e, v);
            model[e] = v;
            // The witness is written directly, which is independent of its flags; storing the step
            // number makes every write distinct.
            witness->set_value(e, static_cast<int>(step));
            witness_model[e] = step;
        } else if (op == 2) {
            // One pair, or a batch applied in order (a later pair may read what an
            // earlier one wrote).
            std::vector<std::array<index_t, 2>> pairs(1 + rng() % 3);
            for (auto& pair : pairs)
                pair = {{pick(), pick()}};
            if (pairs.size() == 1)
                manager.assign_attribute_value(pairs[0][0], pairs[0][1]);
            else
                manager.assign_attribute_values(pairs);
            for (const auto& [from, to] : pairs) {
                if (properties.assignable)
                    model[to] = model[from];
            }
        } else if (op == 3) {
            // a, b and to may coincide. The model's right-hand side is evaluated before the write
            // to model[to], so it always reads the old values.
            const index_t a = pick();
            const index_t b = pick();
            const index_t to = pick();
            const std::vector<index_t> from{a, b};
            const std::vector<double> weights{0.25, 0.75};
            manager.interpolate_attribute_value(from, weights, to);
            if (properties.interpolable) {
                if constexpr (std::is_same_v<T, double>) {
                    model[to] = model[a] * 0.25 + model[b] * 0.75;
                } else if constexpr (std::is_same_v<T, int>) {
                    // For ints the weighted sum is rounded to nearest. For example, sources 3 and
                    // 4 give 0.75 + 3 = 3.75, which becomes 4; doubles with sources 2 and 6 give
                    // 0.5 + 4.5 = 5.0.
                    model[to] =
                        static_cast<int>(std::llround(model[a] * 0.25 + model[b] * 0.75));
                } else {
                    model[to] = model[b];  // the heavier source
                }
            }
        } else if (op == 4) {
            // old2new[i] is the new position of old element i, so with {2, 0, 1} old element 0
            // moves to position 2.
            std::vector<index_t> old2new(n);
            std::iota(old2new.begin(), old2new.end(), 0);
            std::shuffle(old2new.begin(), old2new.end(), rng);
            manager.permute_elements(old2new);
            std::vector<T> permuted(n);
            std::vector<int> witness_permuted(n);
            for (index_t i = 0; i < n; ++i) {
                permuted[old2new[i]] = model[i];
                witness_permuted[old2new[i]] = witness_model[i];
            }
            model = permuted;
            witness_model = witness_permuted;
        } else if (op == 5) {
            std::vector<bool> to_delete(n);
            for (index_t i = 0; i < n; ++i)
                to_delete[i] = rng() % 4 == 0;
            // The returned mapping must give surviving elements consecutive new indices in their
            // old order and NO_ID to deleted ones; the loop checks both while rebuilding the
            // models.
            const auto old2new = manager.delete_elements(to_delete);
            std::vector<T> kept;
            std::vector<int> witness_kept;
            for (index_t i = 0; i < n; ++i) {
                if (!to_delete[i]) {
                    ASSERT_EQ(old2new[i], kept.size());
                    kept.push_back(model[i]);
                    witness_kept.push_back(witness_model[i]);
                } else {
                    ASSERT_EQ(old2new[i], NO_ID);
                }
            }
            model = kept;
            witness_model = witness_kept;
        } else {
            // Every attribute, whatever its properties.
            const std::vector<index_t> reset{pick(), pick()};
            manager.reset_attribute_values(reset);
            for (const index_t e : reset) {
                model[e] = default_value;
                witness_model[e] = -1;
            }
        }
        check(step);
        // Stops the run at the first fatal mismatch so the following steps do not report
        // consequences of the same error.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(AttributeManagerModel, VariableStorageFollowsElementOperations) {
    // Each run builds its own manager, so the runs in the loop do not affect one another.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        run_against_model<VariableAttribute, double>(seed, {true, true, false}, 0.5);
        run_against_model<VariableAttribute, int>(seed, {true, false, false}, 7);
        run_against_model<VariableAttribute, Tags>(seed, {true, true, true}, Tags{});
        run_against_model<VariableAttribute, double>(seed, {false, false, true}, 0.0);
    }
}

TEST(AttributeManagerModel, SparseStorageFollowsElementOperations) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        run_against_model<SparseAttribute, double>(seed, {true, true, false}, -2.0);
        run_against_model<SparseAttribute, int>(seed, {false, true, false}, 3);
        run_against_model<SparseAttribute, Tags>(seed, {true, false, false},
                                                 Tags{Tag{1, 2}});
    }
}

TEST(AttributeManagerModel, ConstantStorageKeepsItsValueThroughElementOperations) {
    AttributeManager manager;
    manager.resize(4);
    auto constant = manager.find_or_create_attribute<ConstantAttribute, int>(
        "c", 9, {true, true, true});
    // The value is set without an element index; every element operation below and the final
    // growth must leave all elements reading 11.
    constant->set_value(11);
    manager.assign_attribute_value(0, 3);
    manager.interpolate_attribute_value(std::vector<index_t>{0, 1},
                                        std::vector<double>{0.5, 0.5}, 2);
    manager.permute_elements(std::vector<index_t>{3, 2, 1, 0});
    manager.delete_elements({true, false, false, false});
    manager.resize(10);
    EXPECT_EQ(constant->nb_elements(), 10u);
    for (index_t i = 0; i < 10; ++i)
        EXPECT_EQ(constant->value(i), 11);
    // The default passed at creation is kept separately from the value set later.
    EXPECT_EQ(constant->default_value(), 9);
}

TEST(AttributeManager, BindsToAnExistingAttributeOfTheSameStorage) {
    AttributeManager manager;
    manager.resize(3);
    auto first = manager.find_or_create_attribute<VariableAttribute, double>("h", 1.0);
    first->set_value(2, 5.0);
    // Binds to the existing attribute despite the different default and flags passed here.
    auto second = manager.find_or_create_attribute<VariableAttribute, double>(
        "h", 42.0, {true, true, true});
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->value(2), 5.0);
    // The existing default and flags stay: binding does not rewrite another holder's
    // data.
    EXPECT_EQ(second->default_value(), 1.0);
    EXPECT_EQ(second->properties(), AttributeProperties{});
}

TEST(AttributeManager, StorageOrTypeConflictRaisesTheDocumentedMessage) {
    AttributeManager manager;
    manager.resize(2);
    auto held = manager.find_or_create_attribute<SparseAttribute, double>("iso", 0.0);
    held->set_value(1, 3.0);
    // The adjacent literals concatenate into one string that must equal what() exactly.
    const std::string expected =
        "[AttributeManager::find_or_create_attribute] Do not instantiate an attribute if "
        "an "
        "instantiated attribute of the same name with different storage already exists.";
    // A missing exception is recorded as a failure; an exception of another type escapes the
    // lambda and fails the test too.
    const auto expect_conflict = [&](auto&& create) {
        try {
            create();
            ADD_FAILURE() << "no exception";
        } catch (const VelmoraBasicException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    };
    expect_conflict(
        [&] { manager.find_or_create_attribute<VariableAttribute, double>("iso", 0.0); });
    // A type mismatch under the same storage is expected to raise the same storage message.
    expect_conflict(
        [&] { manager.find_or_create_attribute<SparseAttribute, int>("iso", 0); });
    expect_conflict(
        [&] { manager.find_or_create_attribute<ConstantAttribute, double>("iso", 0.0); });
    // Nothing was replaced.
    EXPECT_EQ(manager.find_attribute<double>("iso")->value(1), 3.0);
    EXPECT_EQ(manager.find_attribute<double>("iso"), held);
}

TEST(AttributeManager, FindAttributeReadsAnyStorageAndRejectsMissingOrMistyped) {
    AttributeManager manager;
    manager.resize(2);
    manager.find_or_create_attribute<SparseAttribute, int>("s", 4)->set_value(0, 8);
    const auto s = manager.find_attribute<int>("s");
    // Element 0 reads the written 8 and element 1 the default 4, through a lookup that does not
    // name the storage.
    EXPECT_EQ(s->value(0), 8);
    EXPECT_EQ(s->value(1), 4);
    try {
        manager.find_attribute<int>("missing");
        ADD_FAILURE() << "no exception";
    } catch (const VelmoraBasicException& e) {
        EXPECT_EQ(std::string{e.what()},
                  "[AttributeManager::find_attribute] Attribute missing does not exist");
    }
    // A lookup with the wrong value type throws even though the name exists.
    EXPECT_THROW(manager.find_attribute<double>("s"), VelmoraBasicException);
}

TEST(AttributeManager, DeleteExistsAndNames) {
    AttributeManager manager;
    manager.find_or_create_attribute<VariableAttribute, int>("b", 0);
    auto a = manager.find_or_create_attribute<VariableAttribute, int>("a", 0);
    EXPECT_TRUE(manager.attribute_exists("a"));
    // Names come back in sorted order, not creation order: "b" was created first.
    EXPECT_EQ(manager.attribute_names(), (std::vector<std::string>{"a", "b"}));
    manager.delete_attribute("a");
    // Deleting an unknown name must not throw; an exception here would fail the test.
    manager.delete_attribute("never existed");
    EXPECT_FALSE(manager.attribute_exists("a"));
    EXPECT_EQ(manager.attribute_names(), (std::vector<std::string>{"b"}));
    // A holder keeps a detached attribute, which no longer follows the elements.
    manager.resize(3);
    // The manager had no elements when "a" was created; after deletion, growing the manager to 3
    // no longer reaches it.
    EXPECT_EQ(a->nb_elements(), 0u);
    // Recreating under the same name with another storage is now allowed.
    EXPECT_NO_THROW(
        (manager.find_or_create_attribute<SparseAttribute, double>("a", 0.0)));
}

TEST(AttributeManager, OutOfRangeAndBadMappingsAreRejectedWithoutChange) {
    AttributeManager manager;
    manager.resize(3);
    auto v = manager.find_or_create_attribute<VariableAttribute, int>("v", 0);
    auto s = manager.find_or_create_attribute<SparseAttribute, int>("s", 0);
    for (index_t i = 0; i < 3; ++i)
        v->set_value(i, static_cast<int>(i) + 1);
    EXPECT_THROW(v->value(3), VelmoraBasicException);
    EXPECT_THROW(s->set_value(3, 1), VelmoraBasicException);
    EXPECT_THROW(manager.assign_attribute_value(0, 3), VelmoraBasicException);
    // A batch with one bad pair copies nothing, not even the good pairs before it.
    EXPECT_THROW(manager.assign_attribute_values(
                     std::vector<std::array<index_t, 2>>{{{0, 1}}, {{0, 3}}}),
                 VelmoraBasicException);
    // A duplicate target and, on the next call, a mapping shorter than the element count must both
    // be rejected.
    EXPECT_THROW(manager.permute_elements(std::vector<index_t>{0, 0, 1}),
                 VelmoraBasicException);
    EXPECT_THROW(manager.permute_elements(std::vector<index_t>{0, 1}),
                 VelmoraBasicException);
    EXPECT_THROW(manager.remap_elements(std::vector<index_t>{0, NO_ID, 2}, 2),
                 VelmoraBasicException);
    // One source with two weights is a size mismatch.
    EXPECT_THROW(manager.interpolate_attribute_value(std::vector<index_t>{0},
                                                     std::vector<double>{0.5, 0.5}, 1),
                 VelmoraBasicException);
    // A hint: elements out of range are skipped, not read.
    EXPECT_NO_THROW(manager.prefetch_attribute_values(
        std::vector<index_t>{0, 2, 3, NO_ID, 1000000000}));
    // After every rejected call, the element count and all values must be as before.
    EXPECT_EQ(manager.nb_elements(), 3u);
    for (index_t i = 0; i < 3; ++i)
        EXPECT_EQ(v->value(i), static_cast<int>(i) + 1);
}

TEST(AttributeManager, ShrinkingDropsSparseValuesAndRegrowthReadsDefault) {
    AttributeManager manager;
    manager.resize(4);
    auto s = manager.find_or_create_attribute<SparseAttribute, int>("s", -1);
    s->set_value(3, 30);
    // An unset element starts from the default: -1 + 5 gives 4.
    s->modify_value(1, [](int& value) { value += 5; });
    EXPECT_EQ(s->value(1), 4);
    manager.resize(2);
    manager.resize(4);
    EXPECT_EQ(s->value(3), -1);
    // Only element 1 is still stored: shrinking to 2 dropped element 3's value of 30.
    EXPECT_EQ(s->nb_stored_values(), 1u);
}

// Sparse values stay sparse: a write that leaves the default keeps nothing.
TEST(AttributeManager, SparseWritesOfTheDefaultStoreNothing) {
    AttributeManager manager;
    manager.resize(4);
    auto s = manager.find_or_create_attribute<SparseAttribute, Tags>("s", Tags{});
    // Writing the default stores nothing; the push_back below makes the first stored value.
    s->set_value(0, Tags{});
    s->modify_value(1, [](Tags& tags) { tags.push_back(Tag{1, 2}); });
    EXPECT_EQ(s->nb_stored_values(), 1u);
    s->modify_value(1, [](Tags& tags) { tags.clear(); });
    s->modify_value(2, [](Tags&) {});
    // Clearing element 1 returns it to the default, so it is dropped; the no-op modify on element
    // 2 stores nothing.
    EXPECT_EQ(s->nb_stored_values(), 0u);
    s->set_value(3, Tags{Tag{3, 4}});
    s->set_value(3, Tags{});
    EXPECT_EQ(s->nb_stored_values(), 0u);
    for (index_t i = 0; i < 4; ++i)
        EXPECT_TRUE(s->value(i).empty());
}

TEST(AttributeManager, CopyIsDeepAndKeepsFlags) {
    AttributeManager manager;
    manager.resize(2);
    auto v = manager.find_or_create_attribute<VariableAttribute, Tags>(
        "tags", Tags{}, {true, false, true});
    v->modify_value(1, [](Tags& tags) { tags.push_back(Tag{3, 4}); });
    AttributeManager copy;
    copy.copy(manager);
    auto copied = copy.find_or_create_attribute<VariableAttribute, Tags>("tags", Tags{});
    EXPECT_NE(copied, v);
    EXPECT_EQ(copied->value(1), (Tags{Tag{3, 4}}));
    EXPECT_EQ(copied->properties(), (AttributeProperties{true, false, true}));
    // Clearing the copy must leave the original's single tag intact, which shows the copy is deep.
    copied->modify_value(1, [](Tags& tags) { tags.clear(); });
    EXPECT_EQ(v->value(1).size(), 1u);
}

TEST(AttributeManager, ConcurrentBindingYieldsOneAttribute) {
    AttributeManager manager;
    manager.resize(8);
    std::vector<std::shared_ptr<VariableAttribute<double>>> bound(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread writes only its own slot of bound, so the threads share only the manager.
        threads.emplace_back([&manager, &bound, t] {
            bound[t] =
                manager.find_or_create_attribute<VariableAttribute, double>("x", 0.0);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // All eight threads must have received the same attribute object, whichever thread created it.
    for (const auto& b : bound)
        EXPECT_EQ(b, bound[0]);
}

TEST(AttributeManager, BoolValuesAreRealReferences) {
    AttributeManager manager;
    manager.resize(3);
    auto flags = manager.find_or_create_attribute<VariableAttribute, bool>("f", false);
    flags->set_value(1, true);
    // The reference is taken before the interpolation call and must read true.
    const bool& ref = flags->value(1);
    EXPECT_TRUE(ref);
    manager.interpolate_attribute_value(std::vector<index_t>{0, 1},
                                        std::vector<double>{0.4, 0.6}, 2);
    EXPECT_FALSE(flags->value(2));  // not interpolable: unchanged
}

}  // namespace
}  // namespace orvane
