#include "console/window/painter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/font_table.h"

namespace console::window {

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

void colour(unsigned rgb) {
  glColor3ub(static_cast<GLubyte>(rgb >> 16), static_cast<GLubyte>(rgb >> 8),
             static_cast<GLubyte>(rgb));
}

constexpr int kTitleHeight = 12;
constexpr int kLineHeight = 10;

}  // namespace

View View::fit(int windowWidth, int windowHeight) {
  View v;
  v.scale = std::max(1, std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight));
  v.left = (windowWidth - kScreenWidth * v.scale) / 2;
  v.top = (windowHeight - kScreenHeight * v.scale) / 2;
  return v;
}

BoxLayout BoxLayout::of(const Question& question) {
  const auto lines = linesOf(question.text);
  std::size_t longest = question.caption.size();
  for (const auto& line : lines) longest = std::max(longest, line.size());
  BoxLayout b;
  b.width = std::min(kScreenWidth - 8, std::max(168, static_cast<int>(longest) * 8 + 24));
  b.height =
      kTitleHeight + 8 + static_cast<int>(lines.size()) * kLineHeight + 8 + kButtonHeight + 8;
  b.x = (kScreenWidth - b.width) / 2;
  b.y = (kScreenHeight - b.height) / 2;
  b.buttonY = b.y + b.height - 8 - kButtonHeight;
  b.yesX = b.x + b.width / 2 - 6 - kButtonWidth;
  b.noX = b.x + b.width / 2 + 6;
  return b;
}

int BoxLayout::buttonAt(int sx, int sy) const {
  if (sy < buttonY || sy >= buttonY + kButtonHeight) return -1;
  if (sx >= yesX && sx < yesX + kButtonWidth) return 1;
  if (sx >= noX && sx < noX + kButtonWidth) return 0;
  return -1;
}

void Painter::init() {
  glGenTextures(1, &pictureTexture_);
  glBindTexture(GL_TEXTURE_2D, pictureTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreenWidth, kScreenHeight, 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);

  // The font: 16x16 glyphs of 8x8 in a 128x128 texture, white where a glyph bit is set.
  std::vector<std::uint32_t> atlas(128 * 128, 0);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < 8; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        if (kFont8x8[code][row] & (0x80 >> bit)) {
          atlas[((code / 16) * 8 + row) * 128 + (code % 16) * 8 + bit] = 0xFFFFFFFFu;
        }
      }
    }
  }
  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 128, 128, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               atlas.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Painter::resize(int windowWidth, int windowHeight) {
  windowWidth_ = std::max(1, windowWidth);
  windowHeight_ = std::max(1, windowHeight);
  view_ = View::fit(windowWidth_, windowHeight_);
}

void Painter::upload(const Frame& frame) {
  glBindTexture(GL_TEXTURE_2D, pictureTexture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kScreenWidth, kScreenHeight, GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  havePicture_ = true;
}

std::optional<double> TimelineLayout::momentAt(int sx, int sy, double endMs) {
  if (sy < kTop || sy >= kScreenHeight) return std::nullopt;
  const int x = std::clamp(sx, kTrackLeft, kTrackRight);
  return endMs * (x - kTrackLeft) / (kTrackRight - kTrackLeft);
}

int TimelineLayout::xOf(double ms, double endMs) {
  if (endMs <= 0) return kTrackLeft;
  return kTrackLeft +
         static_cast<int>((kTrackRight - kTrackLeft) * std::clamp(ms / endMs, 0.0, 1.0) + 0.5);
}

void Painter::paint(const Question* question, std::string_view notice, bool paused,
                    const TimelineView* timeline) {
  glViewport(0, 0, windowWidth_, windowHeight_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, windowWidth_, windowHeight_, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  if (havePicture_) {
    const int s = view_.scale;
    const int x0 = view_.left, y0 = view_.top;
    const int x1 = x0 + kScreenWidth * s, y1 = y0 + kScreenHeight * s;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    glColor3ub(255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2i(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2i(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2i(x0, y1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
  if (!notice.empty()) {
    const int width = static_cast<int>(notice.size()) * 8 + 8;
    fill(2, 2, width, 12, 0x000000);
    fill(3, 3, width - 2, 10, 0x0000AA);
    text(6, 4, notice, 0xFFFF55);
  }
  if (paused) {
    constexpr int kWidth = 6 * 8 + 16, kHeight = 20;
    constexpr int x = (kScreenWidth - kWidth) / 2, y = (kScreenHeight - kHeight) / 2;
    fill(x - 1, y - 1, kWidth + 2, kHeight + 2, 0x000000);
    fill(x, y, kWidth, kHeight, 0x0000AA);
    text(x + 8, y + 6, "PAUSED", 0xFFFFFF);
  }
  if (timeline) drawTimeline(*timeline);
  if (question) drawQuestion(*question);
}

void Painter::fill(int x, int y, int width, int height, unsigned rgb) {
  const int s = view_.scale;
  const int x0 = view_.left + x * s, y0 = view_.top + y * s;
  colour(rgb);
  glRecti(x0, y0, x0 + width * s, y0 + height * s);
}

void Painter::text(int x, int y, std::string_view str, unsigned rgb) {
  const int s = view_.scale;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  colour(rgb);
  glBegin(GL_QUADS);
  for (std::size_t i = 0; i < str.size(); ++i) {
    const int code = static_cast<unsigned char>(str[i]);
    const float u0 = static_cast<float>(code % 16) / 16.0f,
                v0 = static_cast<float>(code / 16) / 16.0f;
    const float u1 = u0 + 1.0f / 16.0f, v1 = v0 + 1.0f / 16.0f;
    const int x0 = view_.left + (x + 8 * static_cast<int>(i)) * s, y0 = view_.top + y * s;
    const int x1 = x0 + 8 * s, y1 = y0 + 8 * s;
    glTexCoord2f(u0, v0);
    glVertex2i(x0, y0);
    glTexCoord2f(u1, v0);
    glVertex2i(x1, y0);
    glTexCoord2f(u1, v1);
    glVertex2i(x1, y1);
    glTexCoord2f(u0, v1);
    glVertex2i(x0, y1);
  }
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

void Painter::drawTimeline(const TimelineView& timeline) {
  using L = TimelineLayout;
  const live::ViewerState& s = timeline.state;
  fill(0, L::kTop, kScreenWidth, kScreenHeight - L::kTop, 0x000000);
  fill(L::kTrackLeft, L::kTrackY, L::kTrackRight - L::kTrackLeft + 1, L::kTrackHeight, 0x555555);
  const int at = L::xOf(s.atMs, s.endMs);
  fill(L::kTrackLeft, L::kTrackY, at - L::kTrackLeft + 1, L::kTrackHeight, 0x00AAAA);
  if (timeline.marks) {
    for (const live::TimelineEntry& mark : *timeline.marks) {
      const unsigned rgb = live::markColour(mark.kind);
      fill(L::xOf(mark.ms, s.endMs), L::kTrackY - 2, 1, L::kTrackHeight + 4, rgb);
    }
  }
  fill(at - 1, L::kTrackY - 3, 3, L::kTrackHeight + 6, 0xFFFFFF);
  char line[80];
  char shown[32], length[32];
  live::clockText(s.atMs, shown);
  live::clockText(s.endMs, length);
  // The play and pause marks of the 8x8 font: a right-pointing triangle, two bars.
  std::snprintf(line, sizeof line, "%s %s / %s", s.paused || s.atEnd ? "\xBA" : "\x10", shown,
                length);
  text(L::kTrackLeft, L::kTextY, line, 0xFFFFFF);
  std::snprintf(line, sizeof line, "%gx", s.speed);
  text(L::kTrackRight + 1 - 8 * static_cast<int>(std::strlen(line)), L::kTextY, line, 0xFFFF55);
}

void Painter::drawQuestion(const Question& question) {
  const BoxLayout b = BoxLayout::of(question);
  fill(b.x - 1, b.y - 1, b.width + 2, b.height + 2, 0x000000);
  fill(b.x, b.y, b.width, b.height, 0xAAAAAA);
  fill(b.x, b.y, b.width, kTitleHeight, 0x0000AA);
  text(b.x + 4, b.y + 2, question.caption, 0xFFFFFF);
  int y = b.y + kTitleHeight + 8;
  for (const auto& line : linesOf(question.text)) {
    text(b.x + 12, y, line, 0x000000);
    y += kLineHeight;
  }
  for (const int x : {b.yesX, b.noX}) {
    fill(x - 1, b.buttonY - 1, BoxLayout::kButtonWidth + 2, BoxLayout::kButtonHeight + 2, 0x000000);
    fill(x, b.buttonY, BoxLayout::kButtonWidth, BoxLayout::kButtonHeight, 0xFFFFFF);
  }
  text(b.yesX + (BoxLayout::kButtonWidth - 24) / 2, b.buttonY + 3, "Yes", 0x000000);
  text(b.noX + (BoxLayout::kButtonWidth - 16) / 2, b.buttonY + 3, "No", 0x000000);
}

}  // namespace console::window
