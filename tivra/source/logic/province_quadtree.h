// A loose quadtree of province boxes for the provinces in a camera's view.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <vector>

struct SBox3;

class CProvinceQuadTree
{
public:
    static constexpr int32_t kDepth = 8;
    // 4^0 + 4^1 + ... + 4^7.
    static constexpr int32_t kNodeCount = 21845;

    struct SNode
    {
        // x, height, y.
        float m_Min[3];
        float m_Max[3];
        CQelArray<int32_t> m_Provinces;
    };

    // Lays out every node around the centre with the half-size; provinces inserted before are dropped.
    void Build(float centerX, float centerY, float halfSize);
    void Insert(int32_t province, const SBox3& box);
    // Appends the provinces of every node the six planes (normal x, normal height, normal y, d; outside where
    // normal . point + d > 0) do not exclude.
    void Collect(const float (&planes)[6][4], CQelArray<int32_t>& provinces) const;

    const std::vector<SNode>& GetNodes() const { return m_Nodes; }
    bool IsEmpty() const { return m_Nodes.empty(); }

private:
    enum class ECull : int32_t
    {
        Outside,
        Crossed,
        Inside,
    };
    void BuildNode(int32_t node, int32_t depth, float x0, float y0, float x1, float y1, float margin);
    ECull Test(const SNode& node, const float (&planes)[6][4]) const;
    void AppendSubtree(int32_t node, CQelArray<int32_t>& provinces) const;
    void Query(int32_t node, const float (&planes)[6][4], CQelArray<int32_t>& provinces) const;

    std::vector<SNode> m_Nodes;
    float m_CenterX = 0.0f;
    float m_CenterY = 0.0f;
    float m_HalfSize = 0.0f;
};
