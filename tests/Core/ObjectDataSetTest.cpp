// Compiled data sets: the demonstration description loaded into a tree (embedded and from a
// file), run-time templates instantiated from it, and damaged data sets refused with an
// error rather than read outside the data.

#include "ObjectTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestFolder.h"

#include "Core/CompiledData.h"
#include "Core/ResourceReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// The tree of TreeDemo.xml as loaded into an instance root, written out by hand.
const char* const kDemoTree = R"(
(root) <> id 0 state 4
  title = string "Demo"
  version = int 3
  project <core:object> id 1 state 4
    Off = string "False"
    app-name = string "Plinkar"
    app-version = string "1.0.0"
    zero = int 0
  rec <test:recorder> id 2 state 4
    alpha = int 1
    beta = string "Plinkar"
    gamma = string "3.5"
    rec.item <core:object> id 3 state 4
      label = string "Plinkar v1.0.0"
    rec.item#1 <core:object> id 4 state 4
      label = string "Demo none"
    rec.item#5 <core:object> id 5 state 4
    rec.item#6 <core:object> id 6 state 4
  links <core:object> id 7 state 4
    source-title = string "start"
    links.follower <core:object> id 8 state 4
      copied = string "start"
      mirrored = string "start"
  widget <template> id 9 state 4
  para <ui:textview-p> id 10 state 4
    para.content <content> id 11 state 4
      value = string "Some text"
)";

// What the demonstration adds: the template "widget" built twice, the second time with an
// initial attribute, and the linked attribute followed after its source changed.
const char* const kDemoTreeAfter = R"(
  x <test:recorder> id 12 state 3
    alpha = string "from-template"
    beta = string "fallback"
    x.part <core:object> id 13 state 4
      size = int 12
  x#1 <test:recorder> id 14 state 3
    alpha = string "override"
    beta = string "fallback"
    x#1.part <core:object> id 15 state 4
      size = int 12
)";

// Handlers run in the reverse of the order of the attributes in the description.
const std::vector<std::string> kDemoJournal = { "rec.beta=Plinkar", "rec.alpha=1", "rec.gamma=3.5" };

// Both expected trees open with a line break right after R"(, so dropping the first character
// makes them start at their first real line, as dumpTree's output does; the text must not be
// empty.
std::string withoutFirstLineBreak(const char* text) { return std::string(text + 1); }

// Adds to the shared fixture a hand-made resource named "Damaged", which the tests below point at
// byte vectors they own and TearDown removes again.
class ObjectDataSetTest : public CObjectModelTest {
protected:
    // A copy of the compiled bytes of an embedded data set.
    static std::vector<std::uint8_t> embeddedBytes(const char* name)
    {
        // When the name is missing, the failed expectation is recorded and the test goes on: an
        // empty vector is returned instead of dereferencing null.
        const auto* node = resourceMap.find(name);
        EXPECT_NE(node, nullptr) << name;
        // A copy lets tests truncate or change the bytes without touching the embedded resource
        // itself.
        return node ? std::vector<std::uint8_t>(node->value.data, node->value.data + node->value.size)
                    : std::vector<std::uint8_t>();
    }

    // Makes bytes the embedded resource "Damaged" (the bytes must outlive every tree built).
    static void embedAsDamaged(const std::vector<std::uint8_t>& bytes, std::size_t size)
    {
        // Only a pointer and a size are stored, so the entry shares the caller's buffer. Assigning
        // again replaces the earlier entry, which lets the loops below reuse one name. A 40-byte
        // vector given with size 10 shows the loader just its first 10 bytes.
        resourceMap["Damaged"] = { bytes.data(), std::uint32_t(size) };
    }

    void TearDown() override
    {
        // Removed before the base TearDown so that no later test finds a "Damaged" entry whose
        // pointer refers to a vector that went away with this test.
        resourceMap.erase(CString("Damaged"));
        CObjectModelTest::TearDown();
    }

    // Builds the template "widget" twice under root, the second one with an initial attribute.
    static void buildWidgets(CObject& root)
    {
        CRecorder* x = nullptr;
        // true asks for the run-time template "widget" of the data set. An ASSERT in a void helper
        // only returns from the helper, so the caller's later checks still run.
        ASSERT_EQ(root.createChild(x, "widget", "x", true), nullptr);
        CAttrMap init;
        init.getOrAdd("alpha").setFromText("override");
        // The name "x" is taken already, so this child gets the next free index and x now points
        // at it; the initial map replaces the template's alpha.
        ASSERT_EQ(root.createChild(x, "widget", "x", true, &init), nullptr);
        EXPECT_EQ(narrow(x->getFullName()), "x#1");
    }
};

TEST_F(ObjectDataSetTest, DemonstrationTree)
{
    // The capture starts here, so the lines checked below are those of loading TreeDemo.xml.
    CLogCapture log;
    CObject* root = makeRoot("TreeDemo.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dumpTree(*root), withoutFirstLineBreak(kDemoTree));
    EXPECT_EQ(handlerJournal(), kDemoJournal);

    const std::vector<std::string> lines = log.lines();
    // Exactly one warning, for para, plus the load's timing line.
    ASSERT_EQ(lines.size(), 2u);
    // No " // path" suffix follows, because para's parent is the root.
    EXPECT_EQ(lines[0], "The part 'para' of the plug-in's description is of an unknown kind, 'ui:textview-p'; a plain "
                        "object that does nothing stands in.")
        << "template and content log nothing";
    // rfind at position 0 can only match at the start, so comparing with 0 is a starts-with test;
    // the time itself varies and is not compared.
    EXPECT_EQ(lines[1].rfind("loadXMLData \"TreeDemo.xml\" init time: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].find(" // "), std::string::npos) << "a root has no full name";

    // Cleared so that the journal below holds only what the two widgets' handlers write.
    handlerJournal().clear();
    buildWidgets(*root);
    // For each widget beta comes before alpha; x's alpha comes from the template, x#1's from the
    // initial map.
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "x.beta=fallback", "x.alpha=from-template",
                                                            "x#1.beta=fallback", "x#1.alpha=override" }));

    CObject* links = root->findChild("links");
    // With handlers run, the change reaches the follower: mirrored takes the new text, while
    // copied keeps the value taken when the tree was built.
    ASSERT_EQ(links->setAttrString("source-title", "changed", true), nullptr);
    // The widgets built above are the root's last children, ids 12 to 15, so their lines follow
    // the whole demonstration tree.
    std::string expected = withoutFirstLineBreak(kDemoTree) + withoutFirstLineBreak(kDemoTreeAfter);
    const std::string before = "    source-title = string \"start\"\n    links.follower <core:object> id 8 state 4\n"
                               "      copied = string \"start\"\n      mirrored = string \"start\"\n";
    const std::string after = "    source-title = string \"changed\"\n    links.follower <core:object> id 8 state 4\n"
                              "      copied = string \"start\"\n      mirrored = string \"changed\"\n";
    // The four lines appear in kDemoTree exactly as written here, so find hits them, and replacing
    // them in place keeps the rest of the dump in order.
    expected.replace(expected.find(before), before.size(), after);
    EXPECT_EQ(dumpTree(*root), expected);

    const CObject* widget = root->findChild("widget");
    ASSERT_NE(widget->getTemplateBody(), nullptr);
    // The node's own tag is "template", but the body it holds builds test:recorder objects, which
    // is why x and x#1 are recorders.
    EXPECT_EQ(narrow(widget->getTemplateBody()->getBaseTag()), "test:recorder");
    // Building from widget twice still leaves one run-time template known to the root.
    EXPECT_EQ(root->getRunTimeTemplates().count(), 1);
    // A built object keeps a pointer back to the template node it came from.
    EXPECT_EQ(root->findChild("x")->getTemplate(), widget);
}

TEST_F(ObjectDataSetTest, EverySetLoadsIntoAnIndependentTreeAlsoFromAFile)
{
    CObject* first = makeRoot("TreeDemo.xml");
    CObject* second = makeRoot("TreeDemo.xml");
    // Two loads of one data set give two roots, and their children are separate objects as well.
    ASSERT_NE(first, second);
    EXPECT_EQ(dumpTree(*second), withoutFirstLineBreak(kDemoTree));
    EXPECT_NE(first->findChild("project"), second->findChild("project"));

    // A data set read from a file: its pool and template bodies are copies that outlive the
    // loader's buffer.
    const zel::test::CTestFolder folder("zel-dataset");
    // The file is written by the test itself, inside the test folder.
    const std::string path = folder.file("TreeDemo.xml");
    const std::vector<std::uint8_t> bytes = embeddedBytes("TreeDemo.xml");
    // The ofstream is a temporary, so it is closed and its bytes are flushed at the end of this
    // statement, before makeRoot reads the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // makeRoot takes a file path here, where the other tests pass an embedded resource name.
    CObject* fromFile = makeRoot(path.c_str());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(dumpTree(*fromFile), withoutFirstLineBreak(kDemoTree));
    EXPECT_FALSE(fromFile->findChild("widget")->getTemplateBody()->isInPlace());
    // Building from the copied bodies after loading shows that they can still be read; the root
    // then holds two more children than the first one.
    buildWidgets(*fromFile);
    EXPECT_EQ(fromFile->getChildCount(), first->getChildCount() + 2);
}

// Appends little-endian integers to a hand-made data set.
struct CBytes {
    // Bytes in the order they were appended; tests hand this vector straight to embedAsDamaged.
    std::vector<std::uint8_t> data;
    CBytes& u8(std::uint32_t v)
    {
        data.push_back(std::uint8_t(v));
        return *this;
    }
    // Low byte first: u16(0x0102) appends 0x02 and then 0x01. u32 is two such halves, low half
    // first.
    CBytes& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    CBytes& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    CBytes& text(const char* s)
    {
        // The do-while pushes the character before testing it, so the terminating zero is written
        // too; text("") appends a single zero byte.
        do
            data.push_back(std::uint8_t(*s));
        while (*s++);
        return *this;
    }
};

// A data set with the given strings (string 0 should be "") whose tree the caller appends.
CBytes dataSetWithStrings(std::initializer_list<const char*> strings)
{
    // The pool is a table of 32-bit offsets, one per string and counted from the pool's start,
    // followed by the zero-terminated strings. For { "", "a" } the offsets are 8 and 9 and the
    // pool is 11 bytes.
    CBytes pool;
    std::uint32_t offset = 4 * std::uint32_t(strings.size());
    for (const char* s : strings) {
        pool.u32(offset);
        offset += std::uint32_t(std::string(s).size() + 1);
    }
    for (const char* s : strings)
        pool.text(s);
    CBytes set;
    // The header is the string count and then the pool size in bytes, each a u32, so the pool
    // always starts at byte 8.
    set.u32(std::uint32_t(strings.size())).u32(std::uint32_t(pool.data.size()));
    set.data.insert(set.data.end(), pool.data.begin(), pool.data.end());
    set.u16(0).u16(0); // the root's tag and name
    // As the tests below lay it out, the caller goes on with the root's u8 kind, a u16 attribute
    // count with u16 name/value string pairs, and a u16 child count followed by the children, each
    // opening with its tag and name.
    return set;
}

TEST_F(ObjectDataSetTest, FailedChildIsReleasedWhileEarlierObjectsStay)
{
    // root { a (core:object); f (test:failing, boom = "1"); g (core:object) }
    CBytes set = dataSetWithStrings({ "", "core:object", "a", "test:failing", "f", "boom", "1", "g" });
    // The root has kind 0, no attributes and three children. Each child below is tag, name, kind,
    // attribute count, pairs and child count, given as string indexes and counts.
    set.u8(0).u16(0).u16(3);
    set.u16(1).u16(2).u8(0).u16(0).u16(0);
    // f carries one attribute, boom = "1" (strings 5 and 6), whose handler fails while the tree is
    // built.
    set.u16(3).u16(4).u8(0).u16(1).u16(5).u16(6).u16(0);
    set.u16(1).u16(7).u8(0).u16(0).u16(0);
    embedAsDamaged(set.data, set.data.size());

    CObject* root = makeRoot();
    // The root was made without a data set; loading into it afterwards returns the first failure
    // rather than a new root.
    CError* error = root->loadXMLData("Damaged", true);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(narrow(error->getLines()[0]), "boom failed");
    destroyError(error);
    EXPECT_NE(root->findChild("a"), nullptr);
    EXPECT_EQ(root->findChild("f"), nullptr) << "the failing child is released";
    EXPECT_EQ(root->findChild("g"), nullptr) << "nothing after it is built";
    EXPECT_EQ(root->getChildCount(), 1);
}

TEST_F(ObjectDataSetTest, DamagedDataSetsGiveErrors)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;

    CBytes badIndex = dataSetWithStrings({ "" });
    // With only string 0 the header and pool end at byte 13 and the root's tag and name at 17.
    // Kind and attribute count take bytes 17 to 19, so the name index 7 is read at byte 20.
    badIndex.u8(0).u16(1).u16(7).u16(0).u16(0);
    cases.push_back({ "string index", badIndex.data, "Damaged data set: string index out of range at byte 20." });

    CBytes badOffset;
    // One string and a 5-byte pool, but string 0's offset is 9, beyond the pool.
    badOffset.u32(1).u32(5).u32(9).u8(0).u16(0).u16(0).u8(0).u16(0).u16(0);
    cases.push_back({ "string offset", badOffset.data, "Damaged string pool: string 0 lies outside it." });

    CBytes tooManyStrings;
    // 1000 offsets alone need 4000 bytes, far more than the 5-byte pool declared.
    tooManyStrings.u32(1000).u32(5).u32(4).u8(0);
    cases.push_back({ "string count", tooManyStrings.data, "Damaged string pool: 1000 strings do not fit 5 bytes." });

    CBytes longPool;
    // The pool claims 500 bytes but only 5 follow the header, so the check fails where the pool
    // starts, at byte 8.
    longPool.u32(1).u32(500).u32(4).u8(0);
    cases.push_back({ "pool size", longPool.data, "Damaged data set: string pool runs past the end at byte 8." });

    CBytes longCount = dataSetWithStrings({ "" });
    // Two attributes are declared but only one pair follows, at bytes 20 to 23, so reading the
    // second one begins at the end, byte 24.
    longCount.u8(0).u16(2).u16(0).u16(0);
    cases.push_back({ "attribute count", longCount.data, "Damaged data set: data runs past the end at byte 24." });

    CBytes longBody = dataSetWithStrings({ "", "template", "t", "core:object" });
    // The pool ends at 48 and the root's header at 57. The child's tag, name, kind 1 and base tag
    // end at 64 and the u32 length 100 at 68, where the body would start, yet only 5 bytes remain.
    longBody.u8(0).u16(0).u16(1).u16(1).u16(2).u8(1).u16(3).u32(100).u16(3).u16(0).u8(0);
    cases.push_back({ "template length", longBody.data, "Damaged data set: template body runs past the end at byte 68." });

    CBytes nestedTemplate = dataSetWithStrings({ "", "template", "t", "core:object" });
    // The body length 11 covers exactly the next node (tag, name, kind 1, base tag and a zero
    // length), so the body at byte 68 is itself a template node.
    nestedTemplate.u8(0).u16(0).u16(1).u16(1).u16(2).u8(1).u16(3).u32(11);
    nestedTemplate.u16(3).u16(0).u8(1).u16(3).u32(0);
    cases.push_back({ "template in template", nestedTemplate.data,
                      "Damaged data set: template body holds no plain node at byte 68." });

    CBytes deep = dataSetWithStrings({ "" });
    // Each round writes a node's kind, no attributes, one child, and that child's tag and name: 9
    // bytes. The expected offset 17 + 256 × 9 + 5 = 2326 is where the tag of the node 257 levels
    // below the root starts.
    for (int i = 0; i < 300; ++i)
        deep.u8(0).u16(0).u16(1).u16(0).u16(0);
    // The innermost node ends with kind 0, no attributes and no children, making 301 nodes in all.
    deep.u8(0).u16(0).u16(0);
    cases.push_back({ "nesting", deep.data, "Damaged data set: objects nest too deep at byte 2326." });

    for (const Case& c : cases) {
        embedAsDamaged(c.bytes, c.bytes.size());
        CObject* root = nullptr;
        // initRootObject is called directly rather than through makeRoot, whose expectation of no
        // error would fail here.
        CError* error = CApplication::initRootObject(root, "Damaged");
        EXPECT_EQ(root, nullptr) << c.what;
        EXPECT_EQ(takeMessage(error), c.message) << c.what;
    }
}

TEST_F(ObjectDataSetTest, TruncatedOrScrambledDataNeverReadsOutside)
{
    const std::vector<std::uint8_t> original = embeddedBytes("TreeDemo.xml");
    ASSERT_GT(original.size(), 100u);

    // Every truncation fails cleanly; the whole set loads. Each prefix is a block of its
    // own, so that a read past its end meets the sanitizer.
    for (std::size_t size = 0; size <= original.size(); ++size) {
        const std::vector<std::uint8_t> prefix(original.begin(), original.begin() + std::ptrdiff_t(size));
        embedAsDamaged(prefix, size);
        CObject* root = nullptr;
        CError* error = CApplication::initRootObject(root, "Damaged");
        if (size < original.size()) {
            EXPECT_NE(error, nullptr) << size;
            EXPECT_EQ(root, nullptr);
        } else {
            EXPECT_EQ(error, nullptr);
            ASSERT_NE(root, nullptr);
            // Made without makeRoot, so this root is not in roots and has to be released here.
            root->release();
        }
        destroyError(error);
    }

    // Scrambled bytes may load or fail, templates included, but stay inside the data
    // (the sanitizer build checks every access).
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run changes the same bytes and any
    // failure can be repeated.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 3000; ++round) {
        bytes = original;
        // One to three bytes are changed in each round.
        const int flips = 1 + int(next() % 3);
        for (int i = 0; i < flips; ++i)
            bytes[next() % bytes.size()] = std::uint8_t(next() >> 24);
        embedAsDamaged(bytes, bytes.size());
        CObject* root = nullptr;
        destroyError(CApplication::initRootObject(root, "Damaged"));
        if (!root)
            continue;
        CObject* widget = nullptr;
        // Instantiating widget reads its template body from the scrambled bytes too; the outcome
        // is discarded in the same way.
        destroyError(root->createChild(widget, "widget", "w", true));
        root->release();
    }
}

} // namespace
} // namespace zel::test
