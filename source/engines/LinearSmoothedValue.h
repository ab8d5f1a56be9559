#pragma once

// A value that glides linearly to its target over a fixed number of steps;
// the last step lands exactly on the target.
class LinearSmoothedValue
{
public:
    explicit LinearSmoothedValue (float initial = 0.0f) : current (initial), target (initial) {}

    // Sets the ramp length for later targets and snaps to the target.
    void reset (int rampLengthSteps)
    {
        rampLength = rampLengthSteps > 0 ? rampLengthSteps : 0;
        setCurrentAndTarget (target);
    }

    void setCurrentAndTarget (float value)
    {
        current = target = value;
        countdown = 0;
        step = 0.0f;
    }

    void setTarget (float newTarget)
    {
        if (newTarget == target)
            return;
        if (rampLength <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }
        target = newTarget;
        countdown = rampLength;
        step = (target - current) / static_cast<float> (countdown);
    }

    float getNextValue()
    {
        if (countdown <= 0)
            return target;
        if (--countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

    float getCurrentValue() const { return current; }
    float getTargetValue() const { return target; }
    bool isSmoothing() const { return countdown > 0; }
    int getRampLength() const { return rampLength; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};
