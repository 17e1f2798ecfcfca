// Texture output of the VRML writer: a Texture2 with the image inline as an
// SFImage or in a file beside the output, and texture coordinates of faces.
//
// Row order: an SFImage lists its pixels from the bottom row up. A texture
// image read from an image file keeps its rows from the top (as decoded); one
// that came from an in-file SFImage keeps the file's order. Each is written
// in the order its destination expects: SFImage rows from the bottom, image
// files rows from the top.
#include <cstring>
#include <string>
#include <vector>

#include "export/format.h"
#include "export/options.h"
#include "export/side_files.h"
#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/settings.h"

namespace {

constexpr int kPixelsPerLine = 8;
constexpr int kMaxComponents = 4;
const char kHexDigits[] = "0123456789ABCDEF";

// The folder of a path, with its slash ("" for a bare name).
std::string FolderWithSlash(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name without folder and without its last suffix.
std::string Stem(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string::size_type dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::string("texture") : name;
}

// Whether the image's rows are stored from the top (decoded from a file)
// rather than in an SFImage's order.
bool RowsFromTop(const ZelTexturePixelImage& image) {
  return image.GetSourceFormat() != ZEL_IMAGE_NONE;
}

bool IsUsable(const ZelTexturePixelImage* image) {
  if (!image) return false;
  const int w = image->GetWidth(), h = image->GetHeight(), c = image->GetFormat() + 1;
  if (w <= 0 || h <= 0 || c < 1 || c > kMaxComponents) return false;
  return image->GetPixels().size() ==
         static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c);
}

// A name that "filename" can hold as it is: no quote, backslash or control
// character.
bool IsPlainFileName(const std::string& name) {
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == '"' || ch == '\\' || ch == 0x7f) return false;
  }
  return !name.empty();
}

}  // namespace

int ZelVrmlOptions::BeginTexture(const ZelGraphicMaterial* material) {
  textureActive_ = 0;
  if (!file || !material) return 0;
  const ZelTexturePixelImage* image = material->GetTextureImage();
  if (!IsUsable(image)) return 0;

  auto known = textureNumbers_.find(image);
  if (known != textureNumbers_.end()) {
    PutLiteral("USE _T");
    PutInt(static_cast<long>(known->second));
    PutLiteral("\n");
    textureActive_ = 1;
    return 1;
  }
  const unsigned long number = static_cast<unsigned long>(textureNumbers_.size()) + 1;
  textureNumbers_.emplace(image, number);

  std::string fileName;
  const int asFile = ZelGetVrmlSaveTextureFiles() && WriteImageFile(*image, &fileName);
  PutLiteral("DEF _T");
  PutInt(static_cast<long>(number));
  PutLiteral(" Texture2 {\n");
  if (asFile) {
    PutLiteral("filename \"");
    Put(fileName.data(), fileName.size());
    PutLiteral("\"\n");
  } else {
    WriteImageInline(*image);
  }
  if (material->GetTextureWrapping(0) == 0) PutLiteral("wrapS CLAMP\n");
  if (material->GetTextureWrapping(1) == 0) PutLiteral("wrapT CLAMP\n");
  PutLiteral("}\n");
  textureActive_ = 1;
  return 1;
}

// "image W H C" and one hexadecimal number per pixel, the first component
// in the most significant byte, eight pixels a line, bottom row first.
void ZelVrmlOptions::WriteImageInline(const ZelTexturePixelImage& image) {
  const int w = image.GetWidth(), h = image.GetHeight(), c = image.GetFormat() + 1;
  const unsigned char* pixels = image.GetPixels().data();
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(c);
  const bool flip = RowsFromTop(image);
  PutLiteral("image ");
  PutInt(w);
  PutLiteral(" ");
  PutInt(h);
  PutLiteral(" ");
  PutInt(c);
  int onLine = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = pixels + rowBytes * static_cast<size_t>(flip ? h - 1 - y : y);
    for (int x = 0; x < w; ++x) {
      Reserve(4 + 2 * kMaxComponents);
      char* out = block_ + blockUsed_;
      char* const start = out;
      *out++ = onLine == 0 ? '\n' : ' ';
      *out++ = '0';
      *out++ = 'x';
      const unsigned char* p = row + static_cast<size_t>(x) * static_cast<size_t>(c);
      for (int k = 0; k < c; ++k) {
        *out++ = kHexDigits[p[k] >> 4];
        *out++ = kHexDigits[p[k] & 0xF];
      }
      blockUsed_ += static_cast<size_t>(out - start);
      onLine = (onLine + 1) % kPixelsPerLine;
    }
  }
  PutLiteral("\n");
}

// Writes the image into a file beside the output: the original file when
// the texture was read from a JPEG that can still be read, a PNG otherwise.
// Returns 1 with the name to write in `filename`; 0 when the output is not
// in a folder (standard output, a device) or the file cannot be prepared:
// the image then goes inline.
int ZelVrmlOptions::WriteImageFile(const ZelTexturePixelImage& image, std::string* fileName) {
  if (!output_ || output_->IsDirect()) return 0;
  const std::string target = output_->TargetPath();
  if (target.empty()) return 0;

  std::vector<unsigned char> bytes;
  const char* suffix = ".png";
  std::string why;
  if (image.GetSourceFormat() == ZEL_IMAGE_JPEG && image.GetSourcePath()[0] &&
      ZelReadJpegStream(image.GetSourcePath(), &bytes, &why) &&
      ZelDetectImageFormat(bytes.data(), bytes.size()) == ZEL_IMAGE_JPEG) {
    suffix = ".jpg";
  } else {
    const int w = image.GetWidth(), h = image.GetHeight(), c = image.GetFormat() + 1;
    const std::vector<unsigned char>& pixels = image.GetPixels();
    bool encoded;
    if (RowsFromTop(image)) {
      encoded = ZelWritePngPixels(pixels.data(), w, h, c, &bytes);
    } else {
      // An SFImage's rows run from the bottom; a PNG's from the top.
      const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(c);
      std::vector<unsigned char> flipped(pixels.size());
      for (int y = 0; y < h; ++y) {
        std::memcpy(flipped.data() + rowBytes * static_cast<size_t>(y),
                    pixels.data() + rowBytes * static_cast<size_t>(h - 1 - y), rowBytes);
      }
      encoded = ZelWritePngPixels(flipped.data(), w, h, c, &bytes);
    }
    if (!encoded) return 0;
  }

  std::string name = Stem(target) + "_" + std::to_string(textureNumbers_.size()) + suffix;
  if (!IsPlainFileName(name)) return 0;
  // Never over a file that an earlier save of this target did not write:
  // such a name gets a free one beside it.
  if (!sides_) sides_.reset(new zelvrml::formats::SideFiles(target));
  const std::string path = sides_->Claim(FolderWithSlash(target) + name);
  name = zelvrml::formats::BaseNameOf(path);
  std::unique_ptr<ZelOutputFile> out(new ZelOutputFile);
  // Written and closed now, put in place with the scene (CommitTextureFiles).
  if (!out->Open(path.c_str()) || !out->Write(bytes.data(), bytes.size()) ||
      !out->FinishWriting()) {
    // Nothing may be left out: the save fails and names the file.
    SetIncomplete((std::string("cannot write the texture file: ") + out->ErrorText()).c_str());
    return 0;
  }
  textureFiles_.push_back(std::move(out));
  *fileName = name;
  return 1;
}

// The texture files are put in place once the scene's text is complete.
int ZelVrmlOptions::CommitTextureFiles() {
  int ok = 1;
  for (std::unique_ptr<ZelOutputFile>& out : textureFiles_) {
    if (incomplete_ || output_->Failed()) {
      out->Discard();
    } else if (!out->Commit()) {
      SetIncomplete((std::string("cannot write the texture file: ") + out->ErrorText()).c_str());
      ok = 0;
    }
  }
  textureFiles_.clear();
  return ok;
}

// "TextureCoordinate2 { point [ s t, ... ] }" for the face set being
// started, when a texture is active and the face carries a pair per vertex.
void ZelVrmlOptions::WriteTextureCoordinates() {
  faceHasTextureCoords_ = 0;
  const int vertices = (vertexCoordCount + 2) / 3;
  if (!textureActive_ || !faceTextureCoords_ || vertices <= 0 || faceTextureVertexCount_ < vertices)
    return;
  PutLiteral("TextureCoordinate2 {\n\tpoint\t[\n");
  for (int i = 0; i < vertices; ++i) {
    PutLiteral("\t\t");
    PutG(faceTextureCoords_[2 * i]);
    PutLiteral(" ");
    PutG(faceTextureCoords_[2 * i + 1]);
    PutLiteral(",\n");
  }
  PutLiteral("\t\t]}\n");
  faceHasTextureCoords_ = 1;
}
