// Helpers shared by the shape conversions of the import (face sets, solids,
// line and point sets). Internal to the import: not part of the public API.
//
// They read the top entry of a traversal-state stack as its node class and
// hand a newly created rep over to the builder's current bag (with its
// texture material, when one is in effect).
#pragma once

#include "import/colour.h"
#include "import/state.h"
#include "parser/nodes.h"
#include "platform/mapping.h"
#include "platform/material.h"
#include "platform/reps.h"

namespace zelvrml::detail {

// Tessellation parameters of the ready-made cone and sphere reps.
constexpr int kConeSides = 16;
constexpr int kSphereParallels = 32;

// Type value of an attribute set that marks a closed solid.
constexpr unsigned kClosedSolidType = 3;

// 1 when files are read in the lenient profile, which follows VRML 1.0's own
// meanings where the exact profile keeps the system's historic ones.
inline int lenientProfile() { return ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT; }

// 1 while a DrawStyle INVISIBLE is in effect: shapes then convert to
// nothing (never in the exact profile, which does not know DrawStyle).
inline int shapesHidden(const QvState* state) { return state && state->shapesHidden(); }

// The node recorded by the top entry of stack `index`, or null when the stack
// is empty (or there is no state). Each stack only ever records nodes of one
// class, given by the caller.
template <class NodeClass>
NodeClass* topNode(const QvState* state, int index) {
  if (!state) return nullptr;
  const QvElement* element = state->getTopElement(index);
  return element ? static_cast<NodeClass*>(element->node) : nullptr;
}

// The value of the MaterialBinding in effect, or OVERALL when there is none.
inline int materialBinding(const QvState* state) {
  const QvMaterialBinding* node = topNode<QvMaterialBinding>(state, QvState::MaterialBindingIndex);
  return node ? node->value.value : QvBindingOverall;
}

// The DEF name of a node, or null when it has none.
inline const char* defName(const QvNode* node) {
  if (!node) return nullptr;
  const char* text = node->getName().getString();
  return text && *text ? text : nullptr;
}

// The node whose DEF name names the reps of the shapes converted now when
// they have none of their own: the lenient profile's shapes convert through
// temporary nodes, which carry no name.
inline thread_local const QvNode* namingShape = nullptr;
// Likewise the node whose DEF name names the material of those shapes when
// the material in effect (a temporary one) has none.
inline thread_local const QvNode* namingMaterial = nullptr;

// Sets namingShape and namingMaterial while it lives (the outer ones win:
// they are the nodes of the file).
class NamingShapeScope {
 public:
  explicit NamingShapeScope(const QvNode* node, const QvNode* material = nullptr)
      : shape_(namingShape), material_(namingMaterial) {
    if (!namingShape) namingShape = node;
    if (!namingMaterial) namingMaterial = material;
  }
  ~NamingShapeScope() {
    namingShape = shape_;
    namingMaterial = material_;
  }
  NamingShapeScope(const NamingShapeScope&) = delete;
  NamingShapeScope& operator=(const NamingShapeScope&) = delete;

 private:
  const QvNode* shape_;
  const QvNode* material_;
};

// Gives a shape's rep the DEF name of its node (or of namingShape) and the
// DEF name of the Material in effect.
inline void nameShapeRep(ZelRep* rep, const QvNode* shape, const QvState* state) {
  if (!rep) return;
  const char* name = defName(shape);
  if (!name) name = defName(namingShape);
  if (name) rep->SetName(name);
  const QvElement* material = state ? state->getTopElement(QvState::MaterialIndex) : nullptr;
  const char* materialName = material ? defName(material->node) : nullptr;
  if (!materialName) materialName = defName(namingMaterial);
  if (materialName) rep->SetMaterialName(materialName);
}

// Gives `rep` the texture material (may be null), adds it to the builder's
// current bag and drops the creator's references: the bag holds the rep
// from then on.
inline void addRepWithMaterial(ZelVisMapping* mapping, ZelRep* rep, ZelGraphicMaterial* material) {
  if (material) {
    rep->SetGraphicMaterial(material);
    material->Release();
  }
  mapping->AddChildToCurrentBag(rep);
  rep->Release();
}

// The same with the texture material in effect (if any).
inline void addTexturedRep(ZelVisMapping* mapping, QvState* state, ZelRep* rep) {
  addRepWithMaterial(mapping, rep, makeTextureMaterial(state));
}

// Weighs a shape conversion of `weight` units (see QvState) and says whether
// it may go ahead: repeated work (inside a repeated group conversion, a
// shape node met again through USE, or points of `coordinates` that point
// sets turned into points before) is left out once the load's allowance is
// spent, and a hidden shape (shapesHidden) never goes ahead.
int admitShapeWork(QvState* state, const QvNode* node, long long weight,
                   const QvCoordinate3* coordinates = nullptr, long long pointCount = 0);

// Converts child `i` of the group as the VRML 1.0 groups do: nothing once
// the traversal has stopped, and the child's work weighed first.
void traverseChild(QvGroup* group, int i, QvState* state);

}  // namespace zelvrml::detail
