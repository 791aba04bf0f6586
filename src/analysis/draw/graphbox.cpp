/*
 * Turns twip values into whole numbers and gives the boxes the graphs fill, from the picture's
 * inner size on screen or from the graph origin on paper.
 */
#include "analysis/draw/graphbox.h"

#include "common/textutil.h"

int twipRound(double v) {
  const auto r = roundHalfEven(v);
  // An unroundable value or a result outside int gives 0. Halves go to even, so 2.5 gives 2 and
  // 3.5 gives 4.
  return r && *r >= INT32_MIN && *r <= INT32_MAX ? int(*r) : 0;
}

GraphBox screenGradeBox(const Canvas& picture) {
  return {80, 80, twipRound(picture.innerWidth()) - 80, twipRound(picture.innerHeight()) - 80};
}

GraphBox paperGradeBox(const CommonState& common) {
  return {common.GraphOriginX, common.GraphOriginY, common.GraphOriginX + 4040, common.GraphOriginY + 2070};
}

GraphBox screenQuestionBox(const Canvas& picture) {
  return screenGradeBox(picture);
}

GraphBox paperQuestionBox(const CommonState& common) {
  return {common.GraphOriginX - 2000, common.GraphOriginY, common.GraphOriginX + 7040,
          common.GraphOriginY + 4070};
}
