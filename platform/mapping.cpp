// ZelVisMapping: bag stack, level-of-detail levels, and the facet lists
// that the facet builder turns into surface reps.
#include "platform/mapping.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "platform/facet_builder.h"

namespace {

// Per thread: each load installs its own builder for the time of the load.
thread_local ZelVisMapping* gCurrentMapping = nullptr;

// The facet list and builder of the last load on this thread, kept for the
// next load so that its lists find their work arrays already made, unless
// a list of more than this many corners made them large.
constexpr size_t kKeptCorners = size_t{1} << 17;
thread_local std::unique_ptr<zelvrml::builder::FacetList> tSpareList;
thread_local std::unique_ptr<zelvrml::builder::FacetBuilder> tSpareBuilder;

// Lists gathered into one batch for a worker until they hold this many
// corners: a scene of many small shapes hands over batches, not shapes.
constexpr size_t kBatchCorners = size_t{1} << 15;
// The most threads a load builds on (more are not started).
constexpr int kMostThreads = 256;
// Batches waiting per worker before the caller builds one itself.
constexpr size_t kQueuedPerWorker = 4;
// The room (in corners) of the spare lists kept for reuse while workers
// build: about the lists of the batches in flight.
constexpr size_t kSpareCorners = size_t{1} << 18;
// Lists of at least this many corners are built at once, their steps split
// between the threads.
constexpr size_t kSplitCorners = size_t{1} << 18;

}  // namespace

namespace zelvrml::builder {

// A facet list ended while workers build: the list (owning its inputs), its
// placement, the rep returned to the caller (one reference held here until
// it is filled) and what the worker built for it: the vertex buffer, its
// faces (a range of the batch's groups) and bounding sphere.
struct PendingList {
  FacetList* list = nullptr;
  Zel4x4Matrix matrix;
  int type = 0;
  ZelSurfacicRep* rep = nullptr;
  ZelVizVertexBuffer* buffer = nullptr;
  size_t groupBegin = 0, groupEnd = 0;
  FacetSphere sphere;
};

struct Batch {
  std::vector<PendingList> lists;
  std::vector<FaceGroup> groups;
  size_t corners = 0;
};

// Worker threads, started as work comes (none for a scene whose lists fit in
// one batch: the caller builds those itself when it finishes). Every rep the
// caller holds is filled on the caller's thread, from the vertex buffers and
// face ranges the workers made; workers touch only their own lists and
// buffers. The pool also runs the parts of a large list's steps.
class BuildPool : public PartRunner {
 public:
  explicit BuildPool(int workers) : maxWorkers_(workers) {}
  ~BuildPool() override {
    Finish(nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    for (FacetList* list : spare_) delete list;
  }

  // A list for the caller to collect into: a spare one, or a new one.
  FacetList* TakeList() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        FacetList* list = spare_.back();
        spare_.pop_back();
        spareCorners_ -= std::min(spareCorners_, list->corners.capacity());
        return list;
      }
    }
    return new (std::nothrow) FacetList;
  }

  // Queues an ended list (its inputs owned); batches go to the workers as
  // they fill. `builder` is the caller's, for the batches it runs itself.
  void Add(PendingList&& pending, FacetBuilder& builder) {
    if (!open_) open_.reset(new (std::nothrow) Batch);
    if (!open_) {
      Batch single;
      single.lists.push_back(pending);
      Run(single, builder);
      Fill(single);
      return;
    }
    open_->corners += pending.list->corners.size();
    open_->lists.push_back(pending);
    if (open_->corners >= kBatchCorners) Submit(builder);
    FillDone();
  }

  // Builds what is left (the caller helping), waits for the workers and
  // fills every rep. Without a builder, the lists still queued are built by
  // a builder made for the purpose.
  void Finish(FacetBuilder* builder) {
    std::unique_ptr<FacetBuilder> own;
    if (!builder) {
      own.reset(new (std::nothrow) FacetBuilder);
      builder = own.get();
    }
    if (open_ && !open_->lists.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(open_));
    }
    open_.reset();
    for (;;) {
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!queue_.empty()) {
          batch = std::move(queue_.front());
          queue_.pop_front();
        } else if (running_ == 0) {
          break;
        } else {
          idle_.wait(lock, [this] { return !queue_.empty() || running_ == 0; });
          continue;
        }
      }
      RunAndKeep(std::move(batch), builder);
    }
    FillDone();
  }

  size_t Threads() const override { return static_cast<size_t>(maxWorkers_) + 1; }

  // The parts of one step of a large list: the workers that are free join
  // the caller, which runs parts until none is left and waits for the rest.
  void Run(size_t parts, const std::function<void(size_t)>& fn) override {
    Job job;
    job.fn = &fn;
    job.parts = parts;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      StartWorkers(static_cast<size_t>(maxWorkers_));
    }
    wake_.notify_all();
    size_t mine = 0;
    for (size_t part; (part = job.next.fetch_add(1)) < parts; ++mine) fn(part);
    std::unique_lock<std::mutex> lock(mutex_);
    job.done += mine;
    idle_.wait(lock, [&job] { return job.done == job.parts && job.helpers == 0; });
    job_ = nullptr;
  }

 private:
  struct Job {
    const std::function<void(size_t)>* fn = nullptr;
    size_t parts = 0, done = 0, helpers = 0;  // done and helpers: under the lock
    std::atomic<size_t> next{0};
  };

  bool JobOpen() const { return job_ && job_->next.load() < job_->parts; }

  // Under the lock: workers up to `wanted` (fewer when a thread cannot start).
  void StartWorkers(size_t wanted) {
    while (workers_.size() < std::min(wanted, static_cast<size_t>(maxWorkers_))) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (...) {
        maxWorkers_ = static_cast<int>(workers_.size());
      }
    }
  }

  void Submit(FacetBuilder& builder) {
    std::unique_ptr<Batch> mine;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(open_));
      // A worker that is busy takes the batch when it is done: only a
      // waiting one needs waking.
      wake = waiting_ > 0;
      if (queue_.size() > waiting_) StartWorkers(workers_.size() + 1);
      // Too much waiting (or no worker at all): the caller builds the
      // oldest batch itself, which also keeps the lists held in bounds.
      if (queue_.size() > kQueuedPerWorker * static_cast<size_t>(maxWorkers_)) {
        mine = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (wake) wake_.notify_one();
    open_.reset();
    if (mine) RunAndKeep(std::move(mine), &builder);
  }

  void RunAndKeep(std::unique_ptr<Batch> batch, FacetBuilder* builder) {
    if (builder) Run(*batch, *builder);
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back(std::move(batch));
  }

  void Work() {
    FacetBuilder builder;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++waiting_;
      wake_.wait(lock, [this] { return stop_ || !queue_.empty() || JobOpen(); });
      --waiting_;
      if (JobOpen()) {
        Job& job = *job_;
        ++job.helpers;
        lock.unlock();
        size_t mine = 0;
        for (size_t part; (part = job.next.fetch_add(1)) < job.parts; ++mine) (*job.fn)(part);
        lock.lock();
        job.done += mine;
        --job.helpers;
        idle_.notify_all();
        continue;
      }
      if (queue_.empty()) return;  // stopping
      std::unique_ptr<Batch> batch = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      Run(*batch, builder);
      lock.lock();
      done_.push_back(std::move(batch));
      --running_;
      idle_.notify_all();
    }
  }

  // Builds every list of the batch and gives the lists back.
  void Run(Batch& batch, FacetBuilder& builder) {
    for (PendingList& p : batch.lists) {
      try {
        p.buffer = builder.BuildBuffer(*p.list, p.matrix, p.type);
        if (p.buffer) {
          p.groupBegin = batch.groups.size();
          batch.groups.insert(batch.groups.end(), builder.Groups().begin(), builder.Groups().end());
          p.groupEnd = batch.groups.size();
          p.sphere = builder.Sphere();
        }
      } catch (...) {
        // Out of memory: the rep stays empty.
        if (p.buffer) p.buffer->Release();
        p.buffer = nullptr;
      }
      FacetList* list = p.list;
      p.list = nullptr;
      list->Clear();
      // Lists are kept for the caller's next ones (their storage made, and
      // freed on the thread that made it), up to a bound on the room held.
      const size_t room = list->corners.capacity();
      bool keep = room <= kKeptCorners;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keep && spareCorners_ + room <= kSpareCorners) {
          spare_.push_back(list);
          spareCorners_ += room;
        } else {
          keep = false;
        }
      }
      if (!keep) delete list;
    }
  }

  // Fills the reps of the batches built so far (the caller's thread).
  void FillDone() {
    std::vector<std::unique_ptr<Batch>> done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done.swap(done_);
    }
    for (std::unique_ptr<Batch>& batch : done) Fill(*batch);
  }

  static void Fill(Batch& batch) {
    for (PendingList& p : batch.lists) {
      if (p.buffer && p.rep)
        FacetBuilder::FillRep(p.rep, p.buffer, batch.groups.data() + p.groupBegin,
                              p.groupEnd - p.groupBegin, p.sphere, false);
      if (p.buffer) p.buffer->Release();
      if (p.rep) p.rep->Release();
      p.rep = nullptr;
      p.buffer = nullptr;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::unique_ptr<Batch>> queue_;
  std::vector<std::unique_ptr<Batch>> done_;
  size_t running_ = 0, waiting_ = 0;
  bool stop_ = false;
  int maxWorkers_;
  std::vector<std::thread> workers_;
  std::vector<FacetList*> spare_;
  size_t spareCorners_ = 0;
  Job* job_ = nullptr;           // the step being run in parts, if any
  std::unique_ptr<Batch> open_;  // being gathered (the caller's thread only)
};

}  // namespace zelvrml::builder

// ---------------------------------------------------------------------------
// Settings and the current builder

ZelVisMapping::ZelVisMapping() = default;

ZelVisMapping::~ZelVisMapping() {
  if (gCurrentMapping == this) gCurrentMapping = nullptr;
  FinishPendingLists();
  delete pool_;
  if (list_ && !tSpareList && list_->corners.capacity() <= kKeptCorners) {
    list_->Clear();
    tSpareList.reset(list_);
  } else {
    delete list_;
  }
  if (builder_ && !tSpareBuilder && builder_->LargestList() <= kKeptCorners)
    tSpareBuilder.reset(builder_);
  else
    delete builder_;
}

void ZelVisMapping::SetCurrentMapping(ZelVisMapping* mapping) { gCurrentMapping = mapping; }
ZelVisMapping* ZelVisMapping::GetCurrentMapping() { return gCurrentMapping; }

// ---------------------------------------------------------------------------
// Bags

void ZelVisMapping::SetBagRepRoot(Zel3DBagRep* root) {
  stack_.clear();
  if (!root) return;
  stack_.push_back(Level{root, root, Zel4x4Matrix(), Zel4x4Matrix()});
}

// Makes the bag for one detail level and directs further content into it. The placement captured
// by PushLoDBag goes onto each such bag, because the LOD rep itself is given no matrix; the
// working matrix restarts at identity so that the placement is not applied twice.
void ZelVisMapping::StartLevel(Level& level, float sag) {
  Zel3DLodRep* lod = static_cast<Zel3DLodRep*>(level.rep);
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (!bag) return;
  if (!level.placement.IsIdentity()) bag->SetMatrix(level.placement);
  lod->AddLevel(bag, sag);
  bag->Release();  // the LOD rep holds it
  level.target = bag;
  level.matrix = Zel4x4Matrix();
}

Zel3DBagRep* ZelVisMapping::CurrentTarget() {
  if (stack_.empty()) return nullptr;
  Level& top = stack_.back();
  if (!top.target && top.rep && top.rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
    // Content before the first SetLoDSag: a first level, under the
    // transforms already made inside the level-of-detail bag.
    Zel4x4Matrix inside = top.matrix;
    StartLevel(top, 0);
    top.matrix = inside;
  }
  return top.target;
}

Zel3DBagRep* ZelVisMapping::PushBag() {
  Zel3DBagRep* parent = CurrentTarget();
  if (!parent) return nullptr;
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (!bag) return nullptr;
  // This refers into stack_, so it must be used before the push_back below. The new level starts
  // at identity because the bag now carries this matrix.
  const Zel4x4Matrix& current = stack_.back().matrix;
  if (!current.IsIdentity()) bag->SetMatrix(current);
  parent->AddChild(bag);
  bag->Release();  // the parent holds it
  stack_.push_back(Level{bag, bag, Zel4x4Matrix(), Zel4x4Matrix()});
  return bag;
}

Zel3DLodRep* ZelVisMapping::PushLoDBag() {
  Zel3DBagRep* parent = CurrentTarget();
  if (!parent) return nullptr;
  Zel3DLodRep* lod = new Zel3DLodRep;
  if (!lod) return nullptr;
  Zel4x4Matrix placement = stack_.back().matrix;
  parent->AddChild(lod);
  lod->Release();
  // The null target marks an entry without a detail level yet; SetLoDSag or CurrentTarget fills
  // it.
  stack_.push_back(Level{lod, nullptr, Zel4x4Matrix(), placement});
  return lod;
}

void ZelVisMapping::SetLoDSag(float sag) {
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (!top.rep || !top.rep->IsAKindOf(Zel3DLodRep::MetaObject())) return;
  StartLevel(top, sag);
}

void ZelVisMapping::PopBag() {
  // The root entry stays on the stack however often this is called.
  if (stack_.size() > 1) stack_.pop_back();
}

void ZelVisMapping::AddChildToCurrentBag(ZelRep* rep) {
  if (!rep) return;
  Zel3DBagRep* target = CurrentTarget();
  if (!target) return;
  const Zel4x4Matrix& current = stack_.back().matrix;
  bool grouping =
      rep->IsAKindOf(Zel3DBagRep::MetaObject()) || rep->IsAKindOf(Zel3DLodRep::MetaObject());
  // A bag or LOD rep gets a wrapper that carries the current matrix, so its own settings stay
  // untouched. Other reps go in as they are; those from EndFacetList were already built with the
  // matrix.
  if (grouping && !current.IsIdentity()) {
    Zel3DBagRep* wrapper = new Zel3DBagRep;
    if (!wrapper) return;
    wrapper->SetMatrix(current);
    wrapper->AddChild(rep);
    target->AddChild(wrapper);
    wrapper->Release();
    return;
  }
  target->AddChild(rep);
}

Zel4x4Matrix* ZelVisMapping::GetCurrentMatrix() {
  return stack_.empty() ? nullptr : &stack_.back().matrix;
}

// Unlike CurrentTarget this starts no level, so it gives null inside a level-of-detail bag before
// the first SetLoDSag or content.
Zel3DBagRep* ZelVisMapping::GetCurrentBag() const {
  return stack_.empty() ? nullptr : stack_.back().target;
}

// ---------------------------------------------------------------------------
// Facet lists

void ZelVisMapping::StartFacetList(int vertexOrder) {
  if (!list_) list_ = tSpareList.release();
  if (!list_) list_ = new (std::nothrow) zelvrml::builder::FacetList;
  if (!list_) return;
  list_->Clear();
  list_->open = 1;
  list_->vertexOrder = vertexOrder;
  list_->creaseAngle = creaseAngle_;
}

// Keeps only the pointer, so xyz must stay valid until EndFacetList has returned.
void ZelVisMapping::SetPointList(int count, const float* xyz, int /*flags*/) {
  if (!list_ || !list_->open) return;
  list_->points = count > 0 ? xyz : nullptr;
  list_->pointCount = xyz && count > 0 ? count : 0;
}

void ZelVisMapping::SetNormalList(int count, const float* xyz, int /*flags*/) {
  if (!list_ || !list_->open) return;
  list_->normals = count > 0 ? xyz : nullptr;
  list_->normalCount = xyz && count > 0 ? count : 0;
}

void ZelVisMapping::AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                               const int* normalIndices, int /*flags*/) {
  if (list_) list_->AddPolygon(colour, vertexCount, coordIndices, normalIndices);
}

void ZelVisMapping::FinishPendingLists() {
  if (pool_) pool_->Finish(Builder());
}

void ZelVisMapping::SetColorList(int count, const ZelRGBA* colors) {
  if (!list_ || !list_->open) return;
  list_->colours = count > 0 ? colors : nullptr;
  list_->colourCount = colors && count > 0 ? count : 0;
}

void ZelVisMapping::AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                               const int* normalIndices, const int* colorIndices, int /*flags*/) {
  if (list_) list_->AddPolygon(colour, vertexCount, coordIndices, normalIndices, colorIndices);
}

zelvrml::builder::FacetBuilder* ZelVisMapping::Builder() {
  if (!builder_) builder_ = tSpareBuilder.release();
  if (!builder_) builder_ = new (std::nothrow) zelvrml::builder::FacetBuilder;
  return builder_;
}

ZelSurfacicRep* ZelVisMapping::EndFacetList(int facetObjectType) {
  if (!list_ || !list_->open) return nullptr;
  list_->open = 0;
  if (list_->polygons.empty() || !list_->points) {
    list_->Clear();
    return nullptr;
  }
  zelvrml::builder::FacetBuilder* builder = Builder();
  if (!builder) {
    list_->Clear();
    return nullptr;
  }
  const Zel4x4Matrix matrix = stack_.empty() ? Zel4x4Matrix() : stack_.back().matrix;
  if (threads_ == 0) threads_ = std::max(1, ZelGetVrmlImportThreads());
  if (threads_ > 1 && !pool_)
    pool_ = new (std::nothrow) zelvrml::builder::BuildPool(std::min(threads_, kMostThreads) - 1);
  if (!pool_ || list_->corners.size() >= kSplitCorners) {
    // One thread, or a list large enough to be built in parts by all of
    // them: built now, while the caller's arrays are there.
    builder->SetRunner(pool_);
    ZelSurfacicRep* rep = builder->Build(*list_, matrix, facetObjectType);
    builder->SetRunner(nullptr);
    list_->Clear();
    return rep;
  }
  // The rep is handed out now and filled once a worker has built the list;
  // a list that would make no triangle has none.
  size_t triangles = 0;
  for (const zelvrml::builder::Polygon& p : list_->polygons)
    triangles += static_cast<size_t>(p.count - 2);
  ZelSurfacicRep* rep =
      triangles <= static_cast<size_t>(INT_MAX) / 3 ? new ZelSurfacicRep : nullptr;
  if (!rep) {
    list_->Clear();
    return nullptr;
  }
  rep->SetGraphicAttributeSet(
      zelvrml::builder::FacetAttributes(list_->polygons.front().colour, facetObjectType));
  // The caller keeps collecting into the same list (its storage stays in
  // the caller's cache); a copy of it goes to the workers.
  zelvrml::builder::FacetList* copy = pool_->TakeList();
  if (!copy) {
    rep->Release();
    list_->Clear();
    return nullptr;
  }
  copy->CopyFrom(*list_);
  list_->Clear();
  builder->OwnInputs(*copy);
  rep->AddRef();  // the pending list's
  zelvrml::builder::PendingList pending;
  pending.list = copy;
  pending.matrix = matrix;
  pending.type = facetObjectType;
  pending.rep = rep;
  pool_->Add(std::move(pending), *builder);
  return rep;
}
