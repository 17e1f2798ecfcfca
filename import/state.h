// Traversal state of the VRML import.
//
// The import converts a node graph by calling each node's traverse(QvState*)
// depth first. Property nodes (Coordinate3, Material, bindings, Normal,
// ShapeHints, Texture2, lights, ...) push a QvElement recording themselves on
// one of the 13 stacks; shapes read the top entry of the stacks they need.
// Every entry remembers the depth at which it was pushed: push() enters a
// Separator (or WWWAnchor), pop() leaves it and discards every entry pushed
// inside it, on all stacks.
//
// Ownership: the state owns its stack array and every entry on it; entries
// never own the nodes they record. addElement takes over the element (a null
// element is ignored). When the stack array cannot be allocated, stacks is
// null and every operation is a no-op (getTopElement gives null); the load
// treats such a state as not created. The state also keeps one reference to
// each texture image made during its load (see findTextureImage) and drops
// them when it is destroyed.
#ifndef ZELVRML_IMPORT_STATE_H
#define ZELVRML_IMPORT_STATE_H

#include <vector>

class QvNode;
class ZelRep;
class ZelTexturePixelImage;

// One entry on one stack of the traversal state.
class QvElement {
 public:
  // What kind of node an entry records, where a stack holds several kinds.
  enum NodeType {
    Unknown = 0,
    OrthographicCamera = 1,
    PerspectiveCamera = 2,
    DirectionalLight = 3,
    PointLight = 4,
    SpotLight = 5,
    NoOpTransform = 6,
    MatrixTransform = 7,
    Rotation = 8,
    Scale = 9,
    Transform = 10,
    Translation = 11,
    kNumNodeTypes = 12
  };
  // "Unknown", "OrthographicCamera", ... in the order of NodeType.
  static const char* const nodeTypeName[kNumNodeTypes];

  explicit QvElement(QvNode* recordedNode, int nodeKind = Unknown);
  // Clears the links; never touches the node.
  virtual ~QvElement();
  QvElement(const QvElement&) = delete;
  QvElement& operator=(const QvElement&) = delete;

  // Entries alive now (constructed and not yet destroyed), so that tests can
  // show that a state releases every entry it was given.
  static long liveCount();

  int depth;        // state depth when pushed; -1 until pushed
  QvElement* next;  // entry below on the same stack; null at the bottom
  QvNode* node;     // the recorded node, not owned
  int kind;         // a NodeType value
};

class QvState {
 public:
  // The 13 stacks, by index.
  enum StackIndex {
    CameraIndex = 0,
    Coordinate3Index = 1,
    FontStyleIndex = 2,
    LightIndex = 3,
    MaterialBindingIndex = 4,
    MaterialIndex = 5,
    NormalBindingIndex = 6,
    NormalIndex = 7,
    ShapeHintsIndex = 8,
    Texture2Index = 9,
    Texture2TransformationIndex = 10,
    TextureCoordinate2Index = 11,
    TransformationIndex = 12,
    kNumStacks = 13
  };
  // "Camera", "Coordinate3", ... in the order of StackIndex.
  static const char* const stackNames[kNumStacks];

  // Empty: depth 0, every stack empty.
  QvState();
  // Leaves every level still open, then destroys the entries pushed at depth 0.
  ~QvState();
  QvState(const QvState&) = delete;
  QvState& operator=(const QvState&) = delete;

  // Pushes `element` on stack `stackIndex` at the current depth and returns
  // it. A null element or a stack index outside 0..12 changes nothing (the
  // element is then destroyed) and gives null.
  QvElement* addElement(int stackIndex, QvElement* element);
  // The top entry of the stack, or null (also for a bad index).
  QvElement* getTopElement(int stackIndex) const;
  // Enters a Separator level.
  void push();
  // Leaves it: depth - 1, then every entry deeper than the new depth goes.
  void pop();
  // Removes and destroys the top entry of the stack, if any.
  void popElement(int stackIndex);

  int depth;           // current nesting depth of Separators and WWWAnchors
  QvElement** stacks;  // kNumStacks tops; null when allocation failed

  // Grouping nodes open at once in the traversal, counting every level
  // reached through USE, may reach the reader's nesting limit plus the group
  // that wraps the file's nodes: every graph of nested node bodies converts,
  // while a chain of DEFs each USEing the previous one cannot make the
  // conversion (and the reps it makes) arbitrarily deep. Deeper, the
  // traversal stops with the error kTooDeepMessage and the load fails.
  static constexpr int kMaxTraversalDepth = 2001;
  static const char kTooDeepMessage[];
  // Enters one grouping level: 1 to go ahead (leaveGroup follows), 0 when the
  // traversal has stopped or stops now (the error is reported once).
  int enterGroup();
  void leaveGroup() { --groupDepth_; }
  // 1 once the traversal has stopped; every node then converts nothing.
  int traversalFailed() const { return traversalFailed_; }

  // Conversions that repeat work already done in this load: a used Separator
  // converting its children again at every second occurrence (and everything
  // inside such a conversion), a shape node converted again through USE, a
  // point set turning coordinates into points that earlier point sets turned
  // into points already. Nested or massive reuse would multiply such work (a
  // file of a few kilobytes could ask for billions of reps), so the state
  // weighs the work of the conversion, about one unit per polygon vertex or
  // tessellation corner and 16 per rep or face that it creates: first
  // conversions on one side (never limited: they are the file's own work),
  // repeated conversions on the other. Repeated work may reach
  // kRepeatAllowance plus kRepeatPerFirstWork times the first work before a
  // used Separator stops converting again, and kShapeRepeatAllowance plus the
  // same share of the first work before a shape used again adds nothing (the
  // larger allowance lets files that place one shape thousands of times, such
  // as the atoms of a molecule, keep every copy). Beyond it a used Separator keeps
  // reusing the bag it converted last: the scene's geometry is that of its
  // earlier occurrences, only the properties in effect at later uses are not
  // applied again. Time and memory of a load thus stay linear in the file,
  // and files whose repeated work stays within the allowance convert exactly
  // as without it.
  static constexpr long long kRepeatAllowance = 1LL << 24;
  static constexpr long long kShapeRepeatAllowance = 1LL << 26;
  static constexpr long long kRepeatPerFirstWork = 4;
  long long firstWork = 0;   // weight converted outside repeated conversions
  long long repeatWork = 0;  // weight converted inside them
  int repeatDepth = 0;       // repeated Separator conversions open now
  long long repeatLimit() const { return kRepeatAllowance + kRepeatPerFirstWork * firstWork; }
  void addWork(long long weight) {
    if (repeatDepth > 0) {
      repeatWork += weight;
    } else {
      firstWork += weight;
    }
  }
  // 1 while a used Separator may convert its children again.
  int mayConvertAgain() const { return repeatWork < repeatLimit(); }
  // 1 when a repeated conversion of `weight` stays within the allowance.
  int mayRepeat(long long weight) const { return weight <= repeatLimit() - repeatWork; }
  // 1 while a shape converted again, weighing `weight`, fits in its allowance.
  int mayRepeatShape(long long weight) const {
    return weight <= kShapeRepeatAllowance + kRepeatPerFirstWork * firstWork - repeatWork;
  }
  // Records that the node (a used Separator, or a shape used at several
  // places) is being converted; returns 1 when it was converted before
  // during this state's traversal (also when the record cannot be kept: the
  // work is then weighed as repeated).
  int noteConversion(const QvNode* node);
  // Credits `count` points of the coordinate node to a point set's first
  // conversion: returns 1 while the points credited for that node stay within
  // its `pointCount` (a file may split one list among several point sets),
  // else 0 (the conversion is then repeated work).
  int creditPoints(const QvNode* coordinates, long long count, long long pointCount);

  // Shape conversions left out because the allowance was spent.
  long long droppedConversions = 0;
  // The content bag that the used Separator `node` converted last in full
  // (null when none) and the work that conversion took.
  ZelRep* lastConvertedBag(const QvNode* node, long long* work) const;
  // Keeps `bag` (a plain reference: the bag belongs to the scene) and `work`
  // as the last full conversion of `node`.
  void setLastConvertedBag(const QvNode* node, ZelRep* bag, long long work);

  // What the conversion of a group reads from outside it: the node at the top
  // of each property stack (not the lights, which convert to nothing, nor
  // the transforms: a bag's content is placed by the bag), the builder's
  // crease angle, and, with no Material in effect, the transparency flag that
  // the exact profile then leaves as the previous shape set it. Two
  // occurrences of a group under equal inherited states convert to the same
  // reps.
  struct InheritedState {
    const QvNode* tops[kNumStacks];
    float creaseAngle;
    int transparent;
    int hidden;  // shapesHidden()
    bool operator==(const InheritedState& other) const;
  };
  InheritedState inheritedState(float creaseAngle) const;

  // Grouping nodes open now that are used at several places: the groups
  // inside them may be reached again through another path, so their
  // conversions are kept for reuse.
  int sharedGroupDepth = 0;
  // The conversions of a group kept for reuse, at most kConversionsPerGroup
  // (the oldest gives way): each a content bag (a plain reference: the bag
  // belongs to the scene) and the inherited state it was converted under.
  static constexpr int kConversionsPerGroup = 8;
  // The bag converted for `node` under `inherited`, or null.
  ZelRep* findConversion(const QvNode* node, const InheritedState& inherited) const;
  void keepConversion(const QvNode* node, const InheritedState& inherited, ZelRep* bag);

  // DrawStyle (lenient profile only): while the style in effect is
  // INVISIBLE the shapes that follow convert to nothing. The style is scoped
  // like a property node: it ends with the Separator level it was set in.
  void setShapesHidden(int hidden);
  int shapesHidden() const { return !drawStyles_.empty() && drawStyles_.back().hidden; }

  // The texture image made for the Texture2 node `texture` during this load:
  // 0 when none was made yet, 1 when `image` is set to it (null: the node
  // gives no texture). Every shape under the same Texture2 shares its image.
  int findTextureImage(const QvNode* texture, ZelTexturePixelImage*& image) const;
  // Keeps the outcome for the Texture2 node; takes a reference to a non-null
  // image, released with the state.
  void keepTextureImage(const QvNode* texture, ZelTexturePixelImage* image);

  // Folder of the file being loaded (with a trailing '/'), or empty; texture
  // names not found relative to the working directory are looked up there.
  // Owned; set with setFileFolder.
  const char* getFileFolder() const { return fileFolder_ ? fileFolder_ : ""; }
  // Keeps the folder part of `path` (everything up to the last '/'); a path
  // without '/' or null clears it. Returns 0 when the copy cannot be made.
  int setFileFolder(const char* path);

  // The device and inode of the file the load reads (its top file), so that
  // an inline naming it by any name is known as the file itself.
  void setTopFile(unsigned long long device, unsigned long long inode) {
    topDevice_ = device;
    topInode_ = inode;
    hasTopFile_ = 1;
  }
  int getTopFile(unsigned long long& device, unsigned long long& inode) const {
    device = topDevice_;
    inode = topInode_;
    return hasTopFile_;
  }

 private:
  struct Conversions;
  // What the load knows about one node; null `node` marks a free slot.
  struct NodeRecord {
    const QvNode* node;
    int converted;                  // converted before (see noteConversion)
    int textureKnown;               // keepTextureImage was called
    long long pointsCredited;       // see creditPoints
    ZelRep* lastBag;                // see lastConvertedBag
    long long lastWork;             // the work that made lastBag
    ZelTexturePixelImage* texture;  // one reference held
    Conversions* conversions;       // see keepConversion; owned, null when none
  };
  // The node's record, added when missing; null when the table cannot grow.
  NodeRecord* recordOf(const QvNode* node);
  const NodeRecord* findRecord(const QvNode* node) const;
  int growRecords();

  // The DrawStyle entries in effect, innermost last: the level each was set
  // at and whether it hides shapes.
  struct DrawStyleEntry {
    int depth;
    int hidden;
  };
  std::vector<DrawStyleEntry> drawStyles_;

  int groupDepth_ = 0;
  int traversalFailed_ = 0;
  unsigned long long topDevice_ = 0;
  unsigned long long topInode_ = 0;
  int hasTopFile_ = 0;
  char* fileFolder_ = nullptr;
  // Open-addressing table of node records, capacity a power of two or 0.
  NodeRecord* records_ = nullptr;
  unsigned long recordCapacity_ = 0;
  unsigned long recordCount_ = 0;
};

#endif  // ZELVRML_IMPORT_STATE_H
