// Traversal state: the depth rule of the stacks, and the entries that the
// property, transform and grouping nodes leave on them.
#include <string>

#include "import/state.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/reps.h"
#include "tests/import/spine_support.h"

namespace {

// Stacks as text, in index order: "Name:kind,kind;" from the top down.
std::string dump(const QvState& state) {
  std::string out;
  for (int i = 0; i < QvState::kNumStacks; ++i) {
    const QvElement* e = state.getTopElement(i);
    // Empty stacks are left out altogether, so a state without entries gives "" and an expected
    // string names just the stacks in use.
    if (!e) continue;
    out += QvState::stackNames[i];
    out += ":";
    // Follows next from the newest entry to the oldest. The comma goes between entries, so two
    // Material entries read "Material:Unknown,Unknown;".
    for (; e; e = e->next) {
      out += QvElement::nodeTypeName[e->kind];
      if (e->next) out += ",";
    }
    out += ";";
  }
  return out;
}

// Five entries on three levels: Material and Coordinate3 at depth 0, Material and Translation at
// depth 1, a light at depth 2. The first pop() takes the light, the second takes the two entries
// of depth 1, whichever stack they are on, and the depth 0 pair remains.
TEST(State, LeavingALevelDiscardsExactlyItsEntries) {
  QvState state;
  // The state owns the entry from here on. The returned pointer is borrowed, and it can still be
  // compared after both pops because a depth 0 entry outlives them.
  QvElement* outer = state.addElement(QvState::MaterialIndex, new QvElement(nullptr));
  state.addElement(QvState::Coordinate3Index, new QvElement(nullptr));
  EXPECT_EQ(outer->depth, 0);
  state.push();
  QvElement* inner = state.addElement(QvState::MaterialIndex, new QvElement(nullptr));
  // The kind is a second argument. Entries made without it, as above, are dumped as "Unknown".
  state.addElement(QvState::TransformationIndex, new QvElement(nullptr, QvElement::Translation));
  EXPECT_EQ(inner->depth, 1);
  EXPECT_EQ(inner->next, outer);
  state.push();
  state.addElement(QvState::LightIndex, new QvElement(nullptr, QvElement::PointLight));
  EXPECT_EQ(
      dump(state),
      "Coordinate3:Unknown;Light:PointLight;Material:Unknown,Unknown;Transformation:Translation;");
  state.pop();
  EXPECT_EQ(dump(state),
            "Coordinate3:Unknown;Material:Unknown,Unknown;Transformation:Translation;");
  state.pop();
  EXPECT_EQ(state.depth, 0);
  EXPECT_EQ(state.getTopElement(QvState::MaterialIndex), outer);
  EXPECT_EQ(dump(state), "Coordinate3:Unknown;Material:Unknown;");
}

// kNumStacks is one past the last index and -1 one before the first, so both edges of the range
// are covered. The refused entries need no delete here because the state destroys them itself.
TEST(State, BadIndicesAndNullElementsChangeNothing) {
  QvState state;
  EXPECT_EQ(state.addElement(QvState::kNumStacks, new QvElement(nullptr)), nullptr);
  EXPECT_EQ(state.addElement(-1, new QvElement(nullptr)), nullptr);
  EXPECT_EQ(state.addElement(QvState::MaterialIndex, nullptr), nullptr);
  EXPECT_EQ(state.getTopElement(QvState::kNumStacks), nullptr);
  state.popElement(QvState::MaterialIndex);  // empty stack
  state.popElement(99);
  EXPECT_EQ(dump(state), "");
}

TEST(State, DestructionReleasesOpenLevelsAndDepthZeroEntries) {
  // The count covers entries of the whole process, so the checks compare with the value at the
  // start and not with zero.
  const long before = QvElement::liveCount();
  QvState* state = new QvState;
  state->addElement(QvState::MaterialIndex, new QvElement(nullptr));
  state->push();
  state->addElement(QvState::NormalIndex, new QvElement(nullptr));
  state->push();
  state->addElement(QvState::ShapeHintsIndex, new QvElement(nullptr));
  EXPECT_EQ(QvElement::liveCount(), before + 3);
  // Leaves depth 2, which held one entry: 3 - 1 = 2. The Material entry of depth 0 and the Normal
  // entry of depth 1 stay.
  state->pop();
  EXPECT_EQ(QvElement::liveCount(), before + 2);
  // Refused entries are destroyed at once.
  state->addElement(-1, new QvElement(nullptr));
  state->addElement(QvState::kNumStacks, new QvElement(nullptr));
  EXPECT_EQ(QvElement::liveCount(), before + 2);
  // The state is still at depth 1 here, with two entries and one push() unmatched, so the
  // destructor has to release both levels without a further pop().
  delete state;
  EXPECT_EQ(QvElement::liveCount(), before);
}

// How the traversal is run.
enum class Builder { kWithRoot, kNone, kWithoutRoot };

// Parses the nodes and traverses them with a fresh state (and builder).
class Traversal {
 public:
  // Leaves its result in state, which a test dumps while the object is alive.
  explicit Traversal(const std::string& nodes, Builder builder = Builder::kWithRoot) {
    const std::string text = "#VRML V1.0 ascii\n" + nodes + "\n";
    QvDB::init();
    {
      // The log lives in its own block and is gone before the traversal starts.
      spine_test::MessageLog dropped;  // the warning for several top-level nodes
      // A constructor cannot use the ASSERT macros, which return from the function, so a failed
      // read is recorded here and the null check on graph_ below stops the traversal.
      EXPECT_EQ(QvDB::readBuffer(text.data(), text.size(), graph_), 1) << nodes;
    }
    if (builder != Builder::kNone) {
      mapping_ = new ZelVisMapping;
      if (builder == Builder::kWithRoot) {
        root_ = new Zel3DBagRep;
        mapping_->SetBagRepRoot(root_);
      }
    }
    // Done for kNone too, where it passes null, so that a mapping set by an earlier case is not
    // the current one.
    ZelVisMapping::SetCurrentMapping(mapping_);
    if (!graph_) return;
    if (builder == Builder::kWithRoot) {
      graph_->traverse(&state);
    } else {
      // The top group would add nothing here: reach its children directly.
      QvGroup* top = static_cast<QvGroup*>(graph_);
      // The children run in file order on the same state, so entries left by one are there for the
      // next, just as under a traversed group.
      for (int i = 0; i < top->getNumChildren(); ++i) top->getChild(i)->traverse(&state);
    }
  }
  // The body runs before the members are destroyed: graph, mapping and root go first, and state
  // releases its remaining entries last.
  ~Traversal() {
    if (graph_) graph_->unref();
    delete mapping_;
    if (root_) root_->Release();
  }
  QvState state;

 private:
  QvNode* graph_ = nullptr;
  ZelVisMapping* mapping_ = nullptr;
  Zel3DBagRep* root_ = nullptr;
};

// The vrml text has no header line, since Traversal adds it. An empty stacks string means that no
// entry is left.
struct EntryCase {
  const char* name;
  const char* vrml;
  const char* stacks;  // dump() after the traversal
};

TEST(State, EntriesLeftByTheNodes) {
  // The expected lists read from the top, so the last node comes first: Transform,
  // MatrixTransform, Scale, Rotation, Translation in the file gives
  // "Translation,Rotation,Scale,MatrixTransform,Transform". In the first case the Translation lies
  // below the marker because it was pushed before the separator.
  const EntryCase cases[] = {
      {"transform separator keeps its marker, drops its transforms",
       "Translation { } TransformSeparator { Rotation { } Scale { } }",
       "Transformation:NoOpTransform,Translation;"},
      {"transform separator around a separator",
       "TransformSeparator { Translation { } Separator { Rotation { } } }",
       "Transformation:NoOpTransform;"},
      {"transform separator keeps other stacks",
       "TransformSeparator { Material { } Translation { } }",
       "Material:Unknown;Transformation:NoOpTransform;"},
      {"five transform kinds",
       "Transform { } MatrixTransform { } Scale { } Rotation { } Translation { }",
       "Transformation:Translation,Rotation,Scale,MatrixTransform,Transform;"},
      {"matrix with w 0 still records itself",
       "MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0 }",
       "Transformation:MatrixTransform;"},
      {"light kinds", "DirectionalLight { } PointLight { } SpotLight { }",
       "Light:SpotLight,PointLight,DirectionalLight;"},
      {"one stack per property node",
       "Texture2 { } Texture2Transform { } TextureCoordinate2 { } FontStyle { } MaterialBinding { "
       "} "
       "Coordinate3 { } Normal { } NormalBinding { } ShapeHints { } Material { }",
       "Coordinate3:Unknown;FontStyle:Unknown;MaterialBinding:Unknown;Material:Unknown;"
       "NormalBinding:Unknown;Normal:Unknown;ShapeHints:Unknown;Texture2:Unknown;"
       "Texture2Transformation:Unknown;TextureCoordinate2:Unknown;"},
      {"separator discards what it pushed",
       "Material { } Separator { Material { } Coordinate3 { } Translation { } }",
       "Material:Unknown;"},
      {"anchor discards what it pushed", "WWWAnchor { Normal { } } NormalBinding { }",
       "NormalBinding:Unknown;"},
      {"group, switch and LOD keep what they pushed",
       "Group { Material { } } Switch { whichChild 0 Normal { } } LOD { ShapeHints { } }",
       "Material:Unknown;Normal:Unknown;ShapeHints:Unknown;"},
      {"switch -1 traverses nothing", "Switch { Material { } }", ""},
      {"cameras push no entry", "OrthographicCamera { } PerspectiveCamera { }", ""},
      {"textured shapes", "Texture2 { image 1 1 3 0xff0000 } Cube { } Sphere { } Cube { }",
       "Texture2:Unknown;"},
      {"shapes used again under two states",
       "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } DEF S Separator { IndexedFaceSet { "
       "coordIndex [ 0, 1, 2, -1 ] } } Coordinate3 { point [ 0 0 1, 1 0 1, 0 1 1 ] } USE S USE S",
       "Coordinate3:Unknown,Unknown;"},
      {"children of inlines and unknown nodes are not traversed",
       "WWWInline { Material { } } Foo { fields [ SFFloat a ] Material { } }", ""},
  };
  for (const EntryCase& c : cases) {
    // Both counts are taken before the Traversal exists and compared after its block has closed.
    // Each case has its own baseline, so a leak is reported under the case that made it.
    const long objectsBefore = ZelBaseUnknown::GetLiveObjectCount();
    const long entriesBefore = QvElement::liveCount();
    {
      Traversal t(c.vrml);
      EXPECT_EQ(dump(t.state), c.stacks) << c.name;
    }
    // State, graph, builder and scene gone: every entry, rep, material and
    // texture image made on the way is released.
    EXPECT_EQ(QvElement::liveCount(), entriesBefore) << c.name;
    EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), objectsBefore) << c.name;
  }
}

TEST(State, WithoutBuilderOrMatrix) {
  // Both blocks run the same nodes. Normal is missing from both results, as it stands inside the
  // Separator, and the Translation entry is what a builder adds.
  const char* nodes = "Material { } Translation { } Separator { Normal { } } Coordinate3 { }";
  {
    // No builder: only the property nodes push; groups and transforms do nothing.
    Traversal t(nodes, Builder::kNone);
    EXPECT_EQ(dump(t.state), "Coordinate3:Unknown;Material:Unknown;");
  }
  {
    // A builder without a current matrix: the transform still records itself.
    Traversal t(nodes, Builder::kWithoutRoot);
    EXPECT_EQ(dump(t.state), "Coordinate3:Unknown;Material:Unknown;Transformation:Translation;");
  }
}

}  // namespace
