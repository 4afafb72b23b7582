// Poisson disc sampling (Bridson): points that keep a minimum distance, optionally tiling across the edges and
// spread coarse-to-fine by progressive passes.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_hash_random.h"
#include "math/qel_vector.h"

#include <cstdint>

struct SPoissonDiscParams
{
    // Not read by the sampler (the object painter keeps its final radius here).
    float m_FinalRadius = 0.0f;
    // Candidates lie at a distance from r up to, not including, this factor times r; must be above 1.
    float m_AnnulusFactor = 2.0f;
    // The rectangle is treated as a torus.
    bool m_Wrap = false;
    // A negative seed starts the generator from the performance counter.
    int32_t m_Seed = 0;
    bool m_Progressive = false;
    // Candidates tried around an active point before it retires.
    int32_t m_Attempts = 30;
    // Radius multiplier between progressive passes; must be below 1.
    float m_ShrinkFactor = 0.5f;
};

class CPoissonDiscSampler
{
public:
    // The points array is the caller's; points already in it stay and are respected.
    CPoissonDiscSampler(CQelArray<CVector2f>& points, const SPoissonDiscParams& params, const CVector2f& size);

    // Adds points no closer than r to each other (on the torus when wrapping) inside [0, width] x [0, height].
    void Generate(float r);

    void FillPoissonDisc(float r);
    bool PoissonDiscTooClose(const CVector2f& q, float r) const;

    SHashRandom m_Random;
    float m_Width;
    float m_Height;
    CQelArray<CVector2f>* m_Points;
    // One cell per grid square holding a point index or -1.
    CQelArray<int32_t> m_Grid;
    CQelArray<int32_t> m_Active;
    float m_CellSize = 0.0f;
    int32_t m_Columns = 0;
    int32_t m_Rows = 0;
    SPoissonDiscParams m_Params;

private:
    int32_t GridIndex(const CVector2f& point) const;
    bool CheckCells(const CVector2f& q, float r, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                    int32_t lastRow) const;
};
