/*
 * Registers factories and aliases with Registerer, creates objects through them and compares the
 * captured check messages. An alias leads to a class name and the class name to a factory, so a
 * look-up can fail at either step with a different message. A name stays registered while its
 * registration object lives, which is why the tests hold the results of Register and RegisterAlias
 * in variables. Later tests cover repeated names, creation arguments, a factory that throws and
 * look-ups during registration.
 */
#include "base/registerer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/log_sink.h"

namespace i18n_input::engine {
namespace {

// Each test uses an interface of its own, so that its registry starts empty.
template <int kTag>
struct Shape {
  explicit Shape(std::string made_as) : name(std::move(made_as)) {}
  virtual ~Shape() = default;
  std::string name;
};

template <int kTag>
Shape<kTag>* NewCircle() {
  // The caller owns the new object; the factory keeps no pointer to it.
  return new Shape<kTag>("circle");
}
template <int kTag>
Shape<kTag>* NewSquare() {
  return new Shape<kTag>("square");
}

// A factory that counts its deletions.
template <int kTag>
class CountedFactory : public PermanentCallback<false, Shape<kTag>*()> {
 public:
  // The counter is not owned and must outlive the factory, so a test declares it before the
  // registration that holds the factory.
  CountedFactory(std::string made_as, int* deletions) : made_as_(made_as), deletions_(deletions) {}
  ~CountedFactory() override { ++*deletions_; }
  Shape<kTag>* Run() override { return new Shape<kTag>(made_as_); }

 private:
  std::string made_as_;
  int* deletions_;
};

// Starts with the quote that closes the object's name, so the name must be put directly before it.
const char kMissingObjectHint[] =
    "\" hasn't been defined; maybe you forgot to link the library containing this class, or "
    "BUILD rule of the library is missing \"alwayslink = 1\"? This could also occur as the "
    "result of the job being killed by Quarn (especially if the error was sporadic).";

std::string MissingObjectLine(const std::string& name) {
  return "Check failed: item != objects_->end(). : Object \"" + name + kMissingObjectHint;
}

// Unlike the object message, this one puts no quotes around the name and has no closing sentence
// about killed jobs.
std::string MissingAliasLine(const std::string& alias) {
  return "Check failed: item != aliases_->end(). : Alias " + alias +
         " hasn't been defined; maybe you forgot to link the library containing this class, or "
         "BUILD rule of the library is missing \"alwayslink = 1\"?";
}

TEST(RegistererTest, CreatesByClassNameAliasOrEither) {
  using R = Registerer<Shape<1>>;
  const auto circle = R::Register("Circle", "circle.h", NewPermanentCallback(&NewCircle<1>));
  const auto square = R::Register("Square", "square.h", NewPermanentCallback(&NewSquare<1>));
  const auto round = R::RegisterAlias("Circle", "circle.h", "Round");
  // Starts after the registrations, so the final check for silence speaks of the look-ups alone.
  ScopedLogCapture capture;

  EXPECT_EQ(R::Create("Circle")->name, "circle");
  // CreateByName resolves aliases: an unknown name makes it report a missing alias, as the next
  // test shows. Create takes the class name itself.
  EXPECT_EQ(R::CreateByName("Round")->name, "circle");
  EXPECT_EQ(R::CreateByNameOrAlias("Round")->name, "circle");
  EXPECT_EQ(R::CreateByNameOrAlias("Square")->name, "square");
  EXPECT_EQ(R::Find("Square")->file, "square.h");
  EXPECT_EQ(*R::FindAlias("Round"), "Circle");
  // Circle is a class name and no alias, so the alias table has no entry for it.
  EXPECT_EQ(R::FindAliasSilently("Circle"), nullptr);
  EXPECT_TRUE(capture.messages().empty());
}

TEST(RegistererTest, MissingNamesWriteTheirCheckAndCreateNothing) {
  using R = Registerer<Shape<2>>;
  // An alias may name a class that is not registered; the gap shows when something is created
  // through it.
  const auto orphan = R::RegisterAlias("Unregistered", "orphan.h", "Orphan");
  ScopedLogCapture capture;

  EXPECT_EQ(R::CreateByName("Nobody"), nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{MissingAliasLine("Nobody")});

  capture.Clear();
  // The alias is found here and the class behind it is not, so the message names Unregistered
  // instead of Orphan.
  EXPECT_EQ(R::CreateByName("Orphan"), nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{MissingObjectLine("Unregistered")});

  capture.Clear();
  // When neither table has the name, the failure is reported as a missing object, with no alias
  // line beside it. This call and the Find after it write one line each.
  EXPECT_EQ(R::CreateByNameOrAlias("Nobody"), nullptr);
  EXPECT_EQ(R::Find("Nobody"), nullptr);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{MissingObjectLine("Nobody"), MissingObjectLine("Nobody")}));

  capture.Clear();
  EXPECT_EQ(R::FindAliasSilently("Nobody"), nullptr);
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(capture.lines().size(), 0u);
}

TEST(RegistererTest, RepeatedNamesKeepTheFirstFactoryAndDeleteTheRepeat) {
  using R = Registerer<Shape<3>>;
  int kept_deletions = 0;
  int repeat_deletions = 0;
  ScopedLogCapture capture;
  const auto first = R::Register("Shape", "shape.h",
                                 std::make_unique<CountedFactory<3>>("first", &kept_deletions));
  {
    const auto same_file = R::Register(
        "Shape", "shape.h", std::make_unique<CountedFactory<3>>("repeat", &repeat_deletions));
    // The repeated factory is deleted during Register, while the registration object returned for
    // it is still alive.
    EXPECT_EQ(repeat_deletions, 1);
    EXPECT_TRUE(capture.messages().empty());
    // The same class name from another file writes a check but changes nothing: the first factory
    // and the first file stay in place.
    const auto other_file = R::Register("Shape", "other.h", NewPermanentCallback(&NewSquare<3>));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{
                  "Check failed: p.first->second.second == filename (shape.h vs. other.h): Object "
                  "Shape is defined in different files. Please fix the name conflict."});
    EXPECT_EQ(R::Create("Shape")->name, "first");
    EXPECT_EQ(R::Find("Shape")->file, "shape.h");
  }
  // Every registration object withdraws the name when it goes; the kept factory dies once.
  EXPECT_EQ(kept_deletions, 1);
  EXPECT_EQ(repeat_deletions, 1);
  capture.Clear();
  // The object called first is still alive, yet the name is already gone, because the inner
  // registrations withdrew it. Its own destructor later meets a name that is no longer there.
  EXPECT_EQ(R::FindByNameOrAlias("Shape"), nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{MissingObjectLine("Shape")});
}

TEST(RegistererTest, RepeatedAliasesKeepTheFirstAndReportEachConflict) {
  using R = Registerer<Shape<4>>;
  const std::string files_line =
      "Check failed: p.first->second.second == filename (circle.h vs. other.h): Alias Round is "
      "defined in two different files. . Please fix the alias conflict.";
  const auto names_line = [](const std::string& name) {
    return "Check failed: p.first->second.first == name (Circle vs. " + name +
           "): Alias Round was defined for two different names . Please fix the alias conflict.";
  };
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::string> lines;
  };
  // The four pairings of same or different class and file. When both differ, both lines are
  // expected, the file conflict before the name conflict.
  const Case cases[] = {
      {"Circle", "circle.h", {}},
      {"Ring", "circle.h", {names_line("Ring")}},
      {"Circle", "other.h", {files_line}},
      {"Ring", "other.h", {files_line, names_line("Ring")}},
  };
  for (const Case& c : cases) {
    // Registered before the capture starts, so the captured lines belong to the repeat alone.
    const auto first = R::RegisterAlias("Circle", "circle.h", "Round");
    ScopedLogCapture capture;
    const auto repeat = R::RegisterAlias(c.name, c.file, "Round");
    EXPECT_EQ(capture.messages(), c.lines) << c.name << " " << c.file;
    EXPECT_EQ(*R::FindAlias("Round"), "Circle");
  }
}

TEST(RegistererTest, EmptyAliasRegistersNothing) {
  using R = Registerer<Shape<5>>;
  const auto empty = R::RegisterAlias("Circle", "circle.h", "");
  EXPECT_EQ(R::FindAliasSilently(""), nullptr);
}

struct Setting {
  int sides;
};
struct Polygon {
  virtual ~Polygon() = default;
  int sides = 0;
  std::string label;
};
// Takes one argument by reference and one by value, so both ways of passing are tried through the
// registry.
Polygon* NewPolygon(const Setting& setting, std::string label) {
  auto* polygon = new Polygon;
  polygon->sides = setting.sides;
  polygon->label = std::move(label);
  return polygon;
}
// Stands in for an allocation that fails; Create has to turn the exception into a null result and
// a log line.
Polygon* NewPolygonOrThrow(const Setting&, std::string) { throw std::bad_alloc(); }

TEST(RegistererTest, FactoriesReceiveTheCreationArguments) {
  using R = Registerer<Polygon, const Setting&, std::string>;
  const auto polygon = R::Register("Polygon", "polygon.h", NewPermanentCallback(&NewPolygon));
  const auto alias = R::RegisterAlias("Polygon", "polygon.h", "Ngon");
  const auto greedy = R::Register("Greedy", "greedy.h", NewPermanentCallback(&NewPolygonOrThrow));
  // The temporary Setting lives until the end of this statement, and the factory copies its number
  // out before that.
  std::unique_ptr<Polygon> made = R::CreateByName("Ngon", Setting{6}, "hexagon");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->sides, 6);
  EXPECT_EQ(made->label, "hexagon");

  ScopedLogCapture capture;
  EXPECT_EQ(R::Create("Greedy", Setting{3}, "x"), nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Out of memory creating Greedy"});
}

TEST(RegistererTest, ConcurrentLookupsFindEveryClassRegisteredBeforeThem) {
  using R = Registerer<Shape<6>>;
  constexpr int kClasses = 400;
  // Sized before the thread starts, so the writer fills slots without moving the vector. Holding
  // the registrations here keeps the names registered until the readers are joined.
  std::vector<std::unique_ptr<R::Registration>> registrations(kClasses);
  std::vector<std::unique_ptr<R::AliasRegistration>> aliases(kClasses);
  std::atomic<int> published{0};
  std::thread writer([&] {
    for (int i = 0; i < kClasses; ++i) {
      const std::string name = "Class" + std::to_string(i);
      registrations[i] = std::make_unique<R::Registration>(
          R::Register(name, "shapes.h", NewPermanentCallback(&NewCircle<6>)));
      aliases[i] = std::make_unique<R::AliasRegistration>(
          R::RegisterAlias(name, "shapes.h", "Alias" + std::to_string(i)));
      // Raised after both the class and its alias are in, since a reader's look-up needs the two
      // of them.
      published.store(i + 1);
    }
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (published.load() < kClasses) {
        const int limit = published.load();
        // The step grows with i: 1 below 20, 2 from 20 to 39, and so on, so a pass stays short as
        // the registry fills.
        for (int i = 0; i < limit; i += 1 + i / 20) {
          auto made = R::CreateByName("Alias" + std::to_string(i));
          if (made == nullptr || made->name != "circle") ++failures;
        }
      }
    });
  }
  writer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace i18n_input::engine
